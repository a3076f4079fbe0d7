/*
 * Turns a source range into segments by applying the speech edits and measuring the spoken result,
 * not the source, against the limit. A range that is too long is split around ranges that must
 * stay whole, and each piece goes through the same steps again. Edits are therefore collected
 * afresh for each piece, and the pieces' segments are joined in order.
 */
#include "planning/segments/segment_preparation.h"

#include "planning/text/source_hyphenation.h"
#include "planning/text/speech_text_helpers.h"

namespace lumavoce {

QList<NormalizationAction> hyphenationActions(const QList<NormalizationAction>& actions)
{
    QList<NormalizationAction> result;
    for (const NormalizationAction& action : actions) {
        if (SourceHyphenation::isHyphenationKind(action.kind))
            result.append(action);
    }
    return result;
}

Result<QList<PreparedSegment>, ReadingPlanningError> prepareSegments(const QString& pageText, const SourceRange& range,
                                                                     ReadingStructuralRole blockRole,
                                                                     qint64 blockLocation,
                                                                     const SpeechEditContext& context, qint64 limit)
{
    QList<PreparedSegment> prepared;
    // An empty or out-of-bounds range is not an error: it gives a successful, empty list.
    if (range.length < 1 || !range.fitsWithin(pageText.size()))
        return prepared;
    const QString sourceText = pageText.mid(range.location, range.length);
    // Recursive calls pass on the original blockLocation, so only the piece at the very start of a
    // list item has its marker treated as one.
    const bool listItemStart = blockRole == ReadingStructuralRole::listItem && range.location == blockLocation;
    SpokenPiece spoken = applySpeechEdits(sourceText, range, listItemStart, context);
    if (!hasNonWhitespaceContent(spoken.spokenText)) {
        // Nothing but the rest of a word said whole on the page before: it is said again rather
        // than leave a segment that says nothing.
        SpeechEditContext asPrinted = context;
        const qsizetype before = asPrinted.pageBreakHyphenations.size();
        // Drops only edits that replace text with nothing and lie wholly inside this range, from a
        // copy, so the caller's context stays as it was for other ranges.
        asPrinted.pageBreakHyphenations.removeIf([&](const SourceHyphenation::Replacement& edit) {
            return edit.text.isEmpty() && range.location <= edit.range.location && edit.range.end() <= range.end();
        });
        if (asPrinted.pageBreakHyphenations.size() != before)
            spoken = applySpeechEdits(sourceText, range, listItemStart, asPrinted);
    }
    if (spoken.spokenText.size() <= limit) {
        prepared.append({range, sourceText, spoken.spokenText, spoken.actions});
        return prepared;
    }

    // Guarded ranges are in page coordinates, as are the actions' source ranges. Cutting through a
    // formula or hyphenated word would stop its edit from applying to either half.
    QList<SourceRange> guarded = context.englishRules ? protectedRanges(pageText, range) : QList<SourceRange>{};
    for (const NormalizationAction& action : hyphenationActions(spoken.actions))
        guarded.append(action.sourceRange);
    for (const MathSpeechReplacement& math : context.mathReplacements)
        guarded.append(math.range);
    guarded += context.chapterOrdinalRanges;

    // Halving the source (not the spoken limit) guarantees progress: every piece is shorter.
    const qint64 pieceLimit = range.length == 1 ? 1 : range.length / 2;
    const QList<SourceRange> pieces = splitOverlongRange(range.location, range.length, pageText, pieceLimit, guarded);
    if (pieces.size() < 2)
        return fail(ReadingPlanningError::speechSegmentTooLong());
    // A guarded range can leave a piece longer than pieceLimit, so the lengths are checked again:
    // each must shrink or the recursion might not end.
    for (const SourceRange& piece : pieces) {
        if (piece.length >= range.length)
            return fail(ReadingPlanningError::speechSegmentTooLong());
    }
    for (const SourceRange& piece : pieces) {
        // One piece that cannot be made to fit fails the whole range; segments already prepared
        // are discarded.
        auto inner = prepareSegments(pageText, piece, blockRole, blockLocation, context, limit);
        if (!inner)
            return inner.failure();
        prepared += *inner;
    }
    return prepared;
}

} // namespace lumavoce
