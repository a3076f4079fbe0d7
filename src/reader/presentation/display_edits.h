#pragma once

// Where the reader shows a page's text otherwise than as printed, because the voice reads it
// otherwise: a word broken at a line end or over a page turn is shown whole, as it is spoken
// ("elec-" / "tric" as "electric"; over a page turn "heavier-than-" / "air" as "heavier-than-air"
// where the page before ends), and the rest of a word already shown whole at the foot of the page
// before is left out. Display and voice so follow one join rule: the plan's hyphenation actions.

#include "documents/source_range.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace lumavoce {

struct ReadingPlan;

struct ReaderDisplayEdit {
    // In the page's canonical text.
    SourceRange sourceRange;
    // Shown in its place as one word; the empty text shows nothing.
    QString text;

    bool operator==(const ReaderDisplayEdit&) const = default;
};

size_t qHash(const ReaderDisplayEdit& edit, size_t seed = 0) noexcept;

// The edits of the words broken at line ends and over page turns that segments first...last of
// the plan speak otherwise than the plain display shows them (their dehyphenated line-break
// actions, and the preserved ones over a page turn) and that lie inside `range` of their page:
// ascending, not overlapping. None for indexes outside the plan.
QList<ReaderDisplayEdit> readerDisplayEdits(const ReadingPlan& plan, qint64 first, qint64 last,
                                            const SourceRange& range);

} // namespace lumavoce
