#pragma once

// Working values of the plan builder, shared by block building, segment cutting and segment
// preparation. Positions are UTF-16 units of one page's canonical text.

#include "documents/source_range.h"
#include "planning/model/reading_plan.h"

#include <QList>
#include <QString>

namespace lumavoce {

// One structural block of a page.
struct PlannerBlock {
    qint64 pageIndex = 0;
    SourceRange sourceRange;
    ReadingStructuralRole role = ReadingStructuralRole::paragraph;
    // Read on into the next block with no pause between them (a section number and its title).
    bool runsIntoNext = false;

    bool operator==(const PlannerBlock&) const = default;
};

// One speech edit of a piece before it is applied; `localRange` is relative to the piece's text.
struct TextEdit {
    SourceRange localRange;
    NormalizationActionKind kind = NormalizationActionKind::collapsedWhitespace;
    QString replacement;

    bool operator==(const TextEdit&) const = default;
};

// One prepared piece: its page range and text, the text to speak and the recorded edits (in page
// coordinates).
struct PreparedSegment {
    SourceRange sourceRange;
    QString sourceText;
    QString spokenText;
    QList<NormalizationAction> actions;

    bool operator==(const PreparedSegment&) const = default;
};

} // namespace lumavoce
