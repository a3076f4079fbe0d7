#pragma once

// A page divided into structural blocks (headings, paragraphs, dialogue, list items) before it is
// cut into speech pieces; the role decides the pauses around a block's segments. A page whose
// extraction delivered text blocks keeps them, less its page furniture lines; any other page is
// divided line by line, each line's role guessed from its text. Pure functions; any thread.

#include "documents/source_page.h"
#include "planning/model/reading_plan.h"
#include "planning/text/planner_working_types.h"
#include "planning/text/source_lines.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lumavoce {

// The page's blocks in text order, each non-empty. `lines` are the page's source lines,
// `leftOutLines` the indexes of its furniture lines; `englishText` turns on the English
// abbreviations when deciding whether a line ends a sentence. A section number set apart from its
// title stays with it (keepingSectionNumbersWithTitles).
QList<PlannerBlock> pageBlocks(const SourcePage& page, const QList<SourceLine>& lines, bool englishText,
                               const QSet<qint64>& leftOutLines);

// The role of one line judged by its text alone: list marker, quotation or speaker label, short
// title-like text, else paragraph.
ReadingStructuralRole lineRole(const QString& text);

// Whether a text is set like a heading: mostly capitals, or capitalised words apart from the
// minor words ("a", "of", "the", ...). `words` are the text's pieces between white space.
bool looksLikeHeading(const QStringList& words, const QString& text);

} // namespace lumavoce
