/*
 * Groups the spans of a pronunciation into chunks in one forward pass. makeChunks first checks
 * that the spans tile both strings, because all later slicing trusts their offsets. It then joins
 * spans into units that are never split, adds units while countPhones stays within the limit, and
 * uses lastMarkScalar to find a better place to end. Units after the chosen end are counted afresh
 * for the next chunk. A failure returns no partial list.
 */
#include "pronunciation/languages/mandarin/mandarin_speech_chunks.h"

#include "platform/text/whitespace.h"
#include "pronunciation/languages/mandarin/mandarin_scalars.h"

#include <vector>

namespace lumavoce::MandarinSpeechChunks {

namespace {

// Marks are looked for in the phoneme string, not in the source text.
constexpr char32_t sentenceEndMarks[] = {U'.', U'!', U'?', U'…', U'。', U'！', U'？'};
constexpr char32_t clauseMarks[] = {U',', U';', U':', U'—', U'，', U'；', U'：', U'、'};
// Skipped when looking for the last mark, so a quote or bracket after a full stop does not hide
// it.
constexpr char32_t closingMarks[] = {U'\'', U'"', U')',  U']',  U'}',  U'>',  U'»',
                                     U'”',  U'’', U'」', U'』', U'】', U'》', U'〉'};

template<size_t N>
bool isIn(const char32_t (&set)[N], char32_t scalar)
{
    return std::find(std::begin(set), std::end(set), scalar) != std::end(set);
}

Failure<MandarinChunkFailure> refuse(MandarinSpeechChunkError error)
{
    return fail(MandarinChunkFailure(error));
}

Failure<MandarinChunkFailure> cancelled()
{
    return fail(MandarinChunkFailure(CancellationError{}));
}

// True when `at` does not fall between the two halves of a surrogate pair.
bool isScalarBoundary(QStringView text, qsizetype at)
{
    return at <= 0 || at >= text.size() || !(text[at - 1].isHighSurrogate() && text[at].isLowSurrogate());
}

// A Latin span counts as spoken even without pinyin.
bool isPronounced(const MandarinPhoneSpan& span)
{
    return span.isLatin || !span.pinyin.isEmpty();
}

} // namespace

// A space is added only when a symbol follows it: "a  b" gives 1, then 2 more, so 3. Leading and
// trailing space add nothing. Passing the result back in makes "a " followed by "b" also count 3.
PhoneCount countPhones(QStringView text, PhoneCount state)
{
    for (const mandarin::Scalar& scalar : mandarin::scalarsOf(text)) {
        if (isWhitespace(scalar.value)) {
            if (state.count > 0)
                state.pendingSpace = true;
            continue;
        }
        state.count += state.pendingSpace ? 2 : 1;
        state.pendingSpace = false;
    }
    return state;
}

std::optional<char32_t> lastMarkScalar(QStringView text)
{
    const auto scalars = mandarin::scalarsOf(text);
    // The scalar returned need not be a mark: a unit ending in a phone gives that phone, and the
    // caller tests it against the mark lists.
    for (auto scalar = scalars.crbegin(); scalar != scalars.crend(); ++scalar) {
        if (isWhitespace(scalar->value) || isIn(closingMarks, scalar->value))
            continue;
        return scalar->value;
    }
    return std::nullopt;
}

Result<QList<MandarinSpeechChunk>, MandarinChunkFailure> makeChunks(const MandarinPronunciation& pronunciation,
                                                                    qsizetype limit, const CancellationToken& token)
{
    if (token.isCancelled())
        return cancelled();
    if (limit < 1 || limit > maximumLimit)
        return refuse(MandarinSpeechChunkError::invalidLimit);
    const QString& text = pronunciation.source;
    const QString& phonemes = pronunciation.phonemes;
    const auto& spans = pronunciation.spans;
    // The text is measured in UTF-16 units, the phonemes in scalars.
    if (spans.isEmpty() || text.size() > 4096 || mandarin::scalarCount(phonemes) > 65536)
        return refuse(MandarinSpeechChunkError::invalidMapping);

    // The spans must tile the text and the phonemes, in order.
    qsizetype textOffset = 0;
    qsizetype phonemeOffset = 0;
    for (const MandarinPhoneSpan& span : spans) {
        if (token.isCancelled())
            return cancelled();
        const qsizetype textEnd = span.sourceLocation + span.sourceLength;
        const qsizetype phonemeEnd = span.phonemeLocation + span.phonemeLength;
        // A span may have no phonemes but must cover some text. Checking only its end for a split
        // surrogate pair is enough, since its start is the previous end or 0.
        if (span.sourceLocation != textOffset || span.sourceLength < 1 || textEnd > text.size()
            || span.phonemeLocation != phonemeOffset || span.phonemeLength < 0 || phonemeEnd > phonemes.size()
            || !isScalarBoundary(text, textEnd) || !isScalarBoundary(phonemes, phonemeEnd))
            return refuse(MandarinSpeechChunkError::invalidMapping);
        textOffset = textEnd;
        phonemeOffset = phonemeEnd;
    }
    // The loop proves there is no gap or overlap; this catches a tail that no span covers.
    if (textOffset != text.size() || phonemeOffset != phonemes.size())
        return refuse(MandarinSpeechChunkError::invalidMapping);

    // Units: from one pronounced span up to the next; spans before the first belong to the first.
    std::vector<qsizetype> unitStarts{0};
    bool seenPronounced = false;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (!isPronounced(spans[i]))
            continue;
        // The first pronounced span opens no unit, as unit 0 already starts at span 0. For mark,
        // word, mark, word, mark the units start at spans 0 and 3.
        if (seenPronounced)
            unitStarts.push_back(i);
        seenPronounced = true;
    }
    if (!seenPronounced)
        return refuse(MandarinSpeechChunkError::chunkWithoutPronunciation);
    const auto unitCount = static_cast<qsizetype>(unitStarts.size());
    const auto firstSpan = [&](qsizetype unit) { return spans[unitStarts[static_cast<size_t>(unit)]]; };
    const auto lastSpan = [&](qsizetype unit) {
        const qsizetype end = unit + 1 < unitCount ? unitStarts[static_cast<size_t>(unit) + 1] : spans.size();
        return spans[end - 1];
    };
    const auto unitPhonemes = [&](qsizetype unit) {
        const qsizetype from = firstSpan(unit).phonemeLocation;
        // lastSpan returns a copy, which this reference keeps alive until the lambda ends.
        const MandarinPhoneSpan& last = lastSpan(unit);
        return QStringView(phonemes).mid(from, last.phonemeLocation + last.phonemeLength - from);
    };

    QList<MandarinSpeechChunk> chunks;
    for (qsizetype current = 0; current < unitCount;) {
        if (token.isCancelled())
            return cancelled();
        PhoneCount running;
        qsizetype taken = 0;
        std::optional<qsizetype> sentenceCut;
        std::optional<qsizetype> clauseCut;
        for (qsizetype unit = current; unit < unitCount; ++unit) {
            // The count never falls as units are added, so the first one past the limit ends the
            // search.
            running = countPhones(unitPhonemes(unit), running);
            if (running.count > limit)
                break;
            ++taken;
            const auto mark = lastMarkScalar(unitPhonemes(unit));
            if (mark && isIn(sentenceEndMarks, *mark))
                sentenceCut = unit;
            else if (mark && isIn(clauseMarks, *mark))
                clauseCut = unit;
        }
        // Not even the first unit fits, and units are not divided.
        if (taken == 0)
            return refuse(MandarinSpeechChunkError::indivisibleSpanExceedsLimit);
        // When all remaining units fit, they form the last chunk and marks are ignored. Otherwise
        // a sentence mark wins over a later clause mark: if units 0 to 4 fit, with a sentence end
        // at 1 and a comma at 3, the chunk ends at 1 and the next starts at 2.
        qsizetype last = current + taken - 1;
        if (current + taken < unitCount)
            last = sentenceCut ? *sentenceCut : clauseCut ? *clauseCut : last;

        const qsizetype sourceFrom = firstSpan(current).sourceLocation;
        const qsizetype sourceTo = lastSpan(last).sourceLocation + lastSpan(last).sourceLength;
        const qsizetype phonemeFrom = firstSpan(current).phonemeLocation;
        const qsizetype phonemeTo = lastSpan(last).phonemeLocation + lastSpan(last).phonemeLength;
        MandarinSpeechChunk chunk;
        chunk.sourceLocation = sourceFrom;
        chunk.sourceLength = sourceTo - sourceFrom;
        chunk.phonemeLocation = phonemeFrom;
        chunk.phonemeLength = phonemeTo - phonemeFrom;
        chunk.source = text.mid(sourceFrom, chunk.sourceLength);
        chunk.phonemes = phonemes.mid(phonemeFrom, chunk.phonemeLength);
        // Counted again because running may include units beyond the chosen end.
        chunk.phoneCount = countPhones(chunk.phonemes).count;
        // A span can have pinyin and still bring no phonemes, or only white space.
        if (chunk.phoneCount == 0)
            return refuse(MandarinSpeechChunkError::chunkWithoutPronunciation);
        chunks.append(std::move(chunk));
        // last is at least current, so each pass moves forward.
        current = last + 1;
    }
    if (token.isCancelled())
        return cancelled();
    return chunks;
}

} // namespace lumavoce::MandarinSpeechChunks
