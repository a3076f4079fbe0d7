#pragma once

// A heading's section number ("1.1.4") that printed pages set apart from its title, on a line of
// its own or with a page counter between the two, would otherwise be read as a passage of its own
// and its title run into the paragraph below. Here the number stays with its title: both become
// headings, read with no pause between them, and the title leaves the paragraph it ran into.
// Pure; any thread.

#include "documents/source_page.h"
#include "planning/text/planner_working_types.h"
#include "planning/text/source_lines.h"

#include <QList>

namespace lumavoce {

// Whether a trimmed text is only a section number of two to six parts: "1.1", "1.1.4", "2.3.".
bool isSectionNumber(const QString& text);

// The blocks (in text order, as pageBlocks gives them) with each section number kept with its
// title: a block that opens with a line holding only a section number, followed by a title line in
// the same block, gives a heading of both lines; a block that holds only the number, followed by a
// block opening with a title line, becomes a heading that runs into its title, and the title line
// a heading of its own. In both the rest of the title's block keeps its role. A title line opens
// with a capital, holds at most twelve words and ends no sentence.
QList<PlannerBlock> keepingSectionNumbersWithTitles(const QList<PlannerBlock>& blocks, const SourcePage& page,
                                                    const QList<SourceLine>& lines);

} // namespace lumavoce
