/*
 * Joins the pieces first and trims afterwards, so white space is removed only at the two ends of
 * the passage and kept between pieces. A second walk over the same pieces then maps each one's
 * place in the untrimmed string onto the trimmed one.
 */
#include "pronunciation/languages/mandarin/mandarin_phoneme_assembly.h"

#include "pronunciation/languages/mandarin/mandarin_errors.h"
#include "platform/text/whitespace.h"

#include <algorithm>

namespace lumavoce::mandarin {

namespace {

qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once, at its high half; a lone surrogate counts as one.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

// UTF-16 length of the whitespace scalars at the start (or end) of `text`.
qsizetype leadingSpace(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && isWhitespaceUnit(text[at].unicode()))
        ++at;
    return at;
}

qsizetype trailingSpace(const QString& text)
{
    qsizetype at = text.size();
    while (at > 0 && isWhitespaceUnit(text[at - 1].unicode()))
        --at;
    return text.size() - at;
}

} // namespace

Result<MandarinPronunciation, MandarinFrontendError> assemblePronunciation(const QString& text,
                                                                           const QList<MandarinPhonePiece>& pieces,
                                                                           qsizetype limit)
{
    QString full;
    for (const MandarinPhonePiece& piece : pieces)
        full += piece.phones;
    const qsizetype lead = leadingSpace(full);
    const qsizetype trail = trailingSpace(full);
    // For a string of white space alone, lead and trail both cover all of it; taking the larger
    // value keeps the end from falling before the start, and the result is empty.
    const qsizetype end = std::max(lead, full.size() - trail);
    MandarinPronunciation result;
    result.source = text;
    result.phonemes = full.mid(lead, end - lead);
    // The limit is counted in scalars, while the spans below are in UTF-16 units.
    const qsizetype actual = scalarCount(result.phonemes);
    if (actual > limit)
        return fail(phonemeLimitExceeded(actual, limit));
    result.spans.reserve(pieces.size());
    qsizetype start = 0;
    for (const MandarinPhonePiece& piece : pieces) {
        // Both ends are clamped to the kept range. With pieces " ab" and "c ", lead is 1 and end
        // is 4: the first runs from 1 to 3 and gets location 0, length 2; the second runs from 3
        // to 4 and gets location 2, length 1.
        const qsizetype from = std::min(std::max(lead, start), end);
        const qsizetype to = std::min(std::max(from, start + piece.phones.size()), end);
        MandarinPhoneSpan span;
        span.phonemeLocation = from - lead;
        span.phonemeLength = to - from;
        span.sourceLocation = piece.sourceLocation;
        span.sourceLength = piece.sourceLength;
        span.pinyin = piece.pinyin;
        span.isLatin = piece.isLatin;
        result.spans.append(std::move(span));
        start += piece.phones.size();
    }
    return result;
}

} // namespace lumavoce::mandarin
