/*
 * Gathers the spoken forms of words broken by hyphenation from the plan's actions, as replacements
 * for stretches of the page text.
 */
#include "reader/presentation/display_edits.h"

#include "planning/model/reading_plan.h"

namespace lumavoce {

size_t qHash(const ReaderDisplayEdit& edit, size_t seed) noexcept
{
    return qHashMulti(seed, edit.sourceRange, edit.text);
}

QList<ReaderDisplayEdit> readerDisplayEdits(const ReadingPlan& plan, qint64 first, qint64 last,
                                            const SourceRange& range)
{
    QList<ReaderDisplayEdit> edits;
    // A silent block's pair such as 4 and 3 passes here and yields an empty list, because the loop
    // never runs.
    if (first < 0 || last >= plan.segments.size())
        return edits;
    qint64 covered = range.location;
    for (qint64 index = first; index <= last; ++index) {
        for (const NormalizationAction& action : plan.segments.at(index).actions) {
            // A hyphen kept at a line end shows as the plain display shows it anyway.
            const bool breaksLine = action.originalText.contains(u'\n') || action.originalText.contains(u'\r')
                || action.originalText.contains(QChar(0x2028));
            if (action.kind != NormalizationActionKind::dehyphenatedLineBreak
                && !(action.kind == NormalizationActionKind::preservedHyphenatedLineBreak && !breaksLine))
                continue;
            const SourceRange& at = action.sourceRange;
            // `covered` starts at the range's start, so one test drops both actions before the
            // range and actions overlapping an edit already taken; the earlier one wins.
            if (at.location < covered || at.end() > range.end() || at.length < 1)
                continue;
            edits.append({at, action.replacementText});
            covered = at.end();
        }
    }
    return edits;
}

} // namespace lumavoce
