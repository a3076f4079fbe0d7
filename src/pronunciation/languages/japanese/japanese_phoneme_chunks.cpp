/*
 * Splits a phoneme string into chunks of at most `limit` code points without losing a character.
 * The possible cuts are worked out first, at the starts of words, and the chunks are then filled
 * greedily from left to right. A chunk that can't take all the rest ends at the last sentence mark
 * that fits, else at the last clause mark, else at the last word. Joining the chunks in order
 * gives back the input.
 */
#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include <QChar>

#include <algorithm>

namespace lumavoce {

namespace {

constexpr qsizetype maximumLimit = 510;

bool isBlank(char32_t c)
{
    return QChar::isSpace(c) || c == 0x2028 || c == 0x2029;
}

bool isPunctuation(char32_t c)
{
    static constexpr std::u32string_view marks = U".!?,;:'\"()[]{}«»“”‘’—…";
    return marks.find(c) != std::u32string_view::npos;
}

bool isClosingMark(char32_t c)
{
    static constexpr std::u32string_view marks = U"'\")]}>»”’";
    return marks.find(c) != std::u32string_view::npos;
}

// Where pieces may be cut: 0, the start of every word segment but the first, and the end.
std::optional<std::vector<qsizetype>> cutPositions(const QList<uint>& text)
{
    // A segment is a run without spaces plus the spaces after it. For "ab. cd ef" the cuts are 0,
    // 4, 7 and 9. They strictly increase, which chunkPhonemes needs to move forward.
    std::vector<qsizetype> cuts{0};
    bool seenWord = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        while (end < text.size() && text[end] != U' ')
            ++end;
        while (end < text.size() && text[end] == U' ')
            ++end;
        // A segment of punctuation alone gets no cut, so in "ab — cd" the dash stays with "ab" and
        // no chunk consists only of marks.
        const bool word = std::any_of(text.begin() + start, text.begin() + end,
                                      [](uint c) { return !isBlank(c) && !isPunctuation(c); });
        if (word) {
            // Blanks or marks before the first word get no cut either and stay in the first chunk.
            if (seenWord)
                cuts.push_back(start);
            seenWord = true;
        }
        start = end;
    }
    if (!seenWord)
        return std::nullopt;
    cuts.push_back(text.size());
    return cuts;
}

} // namespace

Result<QStringList, JapaneseFrontendFailure> JapaneseLegacyFrontend::chunkPhonemes(const QString& phonemes,
                                                                                   qsizetype limit,
                                                                                   const CancellationToken& token)
{
    if (limit < 1 || limit > maximumLimit || phonemes.isEmpty())
        return fail(JapaneseFrontendError::invalidChunks);
    // Working in code points keeps a surrogate pair from being cut in half, and makes `limit`
    // count characters outside the BMP as one.
    const QList<uint> text = phonemes.toUcs4();
    const auto cuts = cutPositions(text);
    if (!cuts)
        return fail(JapaneseFrontendError::invalidChunks);

    QStringList chunks;
    size_t piece = 0; // index of the cut the current chunk starts at
    while ((*cuts)[piece] != text.size()) {
        if (token.isCancelled())
            return fail(CancellationError{});
        const qsizetype start = (*cuts)[piece];
        std::optional<size_t> sentenceCut, clauseCut, lastFit;
        // The cuts increase, so the first one out of reach ends the search. With limit 8, "ab. cd
        // ef" reaches cuts 4 and 7 but not 9; the full stop before 4 wins over the longer fit,
        // giving "ab. " and then "cd ef".
        for (size_t next = piece + 1; next < cuts->size() && (*cuts)[next] - start <= limit; ++next) {
            lastFit = next;
            // Steps back over spaces and closing quotes or brackets, so that a full stop inside a
            // quotation still counts as a sentence end.
            qsizetype last = (*cuts)[next] - 1;
            while (last >= (*cuts)[next - 1] && (isBlank(text[last]) || isClosingMark(text[last])))
                --last;
            // A lone ">" counts as a word but is also a closing mark, so the walk can pass the
            // start of the segment. Reading on would judge the mark of the segment before.
            if (last < (*cuts)[next - 1])
                continue;
            const char32_t mark = text[last];
            if (std::u32string_view(U".!?…").find(mark) != std::u32string_view::npos)
                sentenceCut = next;
            else if (std::u32string_view(U",;:—").find(mark) != std::u32string_view::npos)
                clauseCut = next;
        }
        // Not even one segment fits, its trailing spaces included. Words are never split, so the
        // whole call fails.
        if (!lastFit)
            return fail(JapaneseFrontendError::invalidChunks);
        // When the rest fits, it is taken whole, even if a sentence ends inside it.
        size_t end = *lastFit;
        if (end != cuts->size() - 1)
            end = sentenceCut ? *sentenceCut : clauseCut ? *clauseCut : *lastFit;
        chunks.append(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()) + start, (*cuts)[end] - start));
        piece = end;
    }
    // A lone surrogate in the input is replaced by toUcs4 and would not come back, so the join
    // would differ and the call fails.
    if (chunks.join(QString()) != phonemes)
        return fail(JapaneseFrontendError::invalidChunks);
    return chunks;
}

} // namespace lumavoce
