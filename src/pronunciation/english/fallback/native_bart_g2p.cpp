/*
 * Spells a word as phonemes with an encoder and a decoder model run through ONNX.
 * checkConfiguration and createSessions vet the assets, and the constructor relies on that without
 * repeating it. decode normalises the word, turns its characters into ids, runs the encoder once,
 * then runs the decoder repeatedly, feeding each chosen id back until the end token appears. The
 * outputs of both models are checked before their values are used.
 */
#include "pronunciation/english/fallback/native_bart_g2p.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/lexicon/lexicon.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumavoce {

namespace {

using Kind = NativeEnglishPhonemizerError::Kind;

// These totals include the placeholders, which leaves 55 real graphemes, 46 US phonemes and 45 GB
// phonemes.
constexpr qsizetype graphemeCount = 59;
constexpr qsizetype usPhonemeCount = 50;
constexpr qsizetype gbPhonemeCount = 49;
constexpr qsizetype placeholderCount = 4;

Failure<NativeEnglishPhonemizerError> failWith(Kind kind)
{
    return fail(NativeEnglishPhonemizerError::of(kind));
}

// A character's index in this list is its token id, so the alphabets and the words to spell must
// be split by this same function.
QStringList charactersOf(const QString& text)
{
    QStringList result;
    forEachComposedCharacter(text, [&](TextRange range) {
        result.append(text.mid(range.location, range.length));
        return true;
    });
    return result;
}

// Tells whether a character lies outside what normalizeWord will fold. ASCII and the curly single
// quotes pass, as do letters and marks in the listed Latin and Greek blocks. The multiplication
// sign U+00D7 is within a block but is no letter, so it counts as unfoldable.
bool hasUnfoldableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        i += utf16Length(scalar);
        if (scalar < 0x80 || scalar == 0x2018 || scalar == 0x2019)
            continue;
        const bool inRange = (scalar >= 0xC0 && scalar <= 0x24F) || (scalar >= 0x370 && scalar <= 0x3FF)
            || (scalar >= 0x1E00 && scalar <= 0x1FFF);
        if (!inRange || !isLetterOrMark(scalar))
            return true;
    }
    return false;
}

} // namespace

Result<Success, NativeEnglishPhonemizerError> NativeBARTG2P::checkConfiguration(bool british,
                                                                                const BARTConfiguration& c)
{
    // decode builds its sequences and length limits on these values: 1 begins, 2 ends, and 64
    // positions bound both the word and the output.
    if (c.bosTokenID != 1 || c.decoderStartTokenID != 1 || c.eosTokenID != 2 || c.padTokenID != 0 || c.dModel != 128
        || c.encoderLayers != 1 || c.decoderLayers != 1 || c.encoderAttentionHeads != 1 || c.decoderAttentionHeads != 1
        || c.maxPositionEmbeddings != 64 || c.modelType != QLatin1String("bart") || c.vocabSize != 63)
        return failWith(Kind::assetsInvalid);
    const QStringList graphemes = charactersOf(c.graphemeChars);
    const QStringList phonemes = charactersOf(c.phonemeChars);
    if (graphemes.size() != graphemeCount || phonemes.size() != (british ? gbPhonemeCount : usPhonemeCount))
        return failWith(Kind::assetsInvalid);
    // Ids 0 to 3 must be placeholders in both alphabets, so that the padding, begin and end ids 0,
    // 1 and 2 never coincide with a real character.
    for (qsizetype i = 0; i < placeholderCount; ++i) {
        if (graphemes[i] != QLatin1String("_") || phonemes[i] != QLatin1String("_"))
            return failWith(Kind::assetsInvalid);
    }
    const QStringList realGraphemes = graphemes.mid(placeholderCount);
    const QStringList realPhonemes = phonemes.mid(placeholderCount);
    // A repeated grapheme would overwrite its earlier id in the constructor's map. The
    // placeholders are left out of this test because they repeat by design.
    if (QSet<QString>(realGraphemes.begin(), realGraphemes.end()).size() != realGraphemes.size()
        || QSet<QString>(realPhonemes.begin(), realPhonemes.end()).size() != realPhonemes.size())
        return failWith(Kind::assetsInvalid);
    const LexiconInventories& inventories = lexiconInventories();
    const CharacterSet& inventory = british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory;
    for (const QString& phoneme : realPhonemes) {
        if (!inventory.contains(phoneme))
            return failWith(Kind::assetsInvalid);
    }
    return Success{};
}

// Loads both models, then compares their input and output names with those decode uses, so an
// unsuitable model is refused here and not at the first word.
Result<BARTSessions, BARTSessionError> NativeBARTG2P::createSessions(const QByteArray& encoderBytes,
                                                                     const QByteArray& decoderBytes)
{
    auto encoder = ONNXSession::fromBytes(encoderBytes);
    if (!encoder)
        return fail(BARTSessionError(encoder.error()));
    auto decoder = ONNXSession::fromBytes(decoderBytes);
    if (!decoder)
        return fail(BARTSessionError(decoder.error()));

    // The entries refer to the sessions held by `encoder` and `decoder`, so those may be moved out
    // only after the loop.
    const struct {
        const ONNXSession& session;
        bool inputs;
        QStringList expected;
    } contracts[] = {
        {**encoder, true, {QStringLiteral("input_ids")}},
        {**encoder, false, {QStringLiteral("encoder_hidden_states")}},
        {**decoder, true, {QStringLiteral("decoder_input_ids"), QStringLiteral("encoder_hidden_states")}},
        {**decoder, false, {QStringLiteral("logits")}},
    };
    for (const auto& contract : contracts) {
        auto names = contract.inputs ? contract.session.inputNames() : contract.session.outputNames();
        if (!names)
            return fail(BARTSessionError(names.error()));
        if (!sameNameSet(*names, contract.expected))
            return fail(BARTSessionError(NativeEnglishPhonemizerError::of(Kind::incompatibleModel)));
    }
    return BARTSessions{std::move(*encoder), std::move(*decoder)};
}

// The phoneme list is split from m_configuration because the parameter has been moved from by
// then; m_configuration must therefore stay declared before m_phonemeCharacters.
NativeBARTG2P::NativeBARTG2P(BARTConfiguration configuration, BARTSessions sessions, CharacterSet allowedPhonemes)
    : m_configuration(std::move(configuration))
    , m_sessions(std::move(sessions))
    , m_phonemeCharacters(charactersOf(m_configuration.phonemeChars))
    , m_allowedPhonemes(std::move(allowedPhonemes))
{
    const QStringList graphemes = charactersOf(m_configuration.graphemeChars);
    // The underscore is inserted four times and ends up with id 3, the last placeholder.
    for (qsizetype i = 0; i < graphemes.size(); ++i)
        m_graphemeIDs.insert(graphemes[i], i);
}

QString NativeBARTG2P::normalizeWord(const QString& word)
{
    // Plain ASCII has nothing to compose, spell out, transliterate or strip, and leaving it alone
    // spares the first word of a process the transliterator's costly set-up.
    if (std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return word;
    const QString composed = compatibilityComposition(word);
    // Tested after composition: an e followed by U+0301 has become é, which is in range, while a
    // bare U+0301 would be refused. An unfoldable word is returned composed, and decode then
    // rejects any character that has no id.
    if (hasUnfoldableCharacter(composed))
        return composed;
    QString text = composed;
    text.replace(QStringLiteral("æ"), QStringLiteral("ae"))
        .replace(QStringLiteral("Æ"), QStringLiteral("Ae"))
        .replace(QStringLiteral("œ"), QStringLiteral("oe"))
        .replace(QStringLiteral("Œ"), QStringLiteral("Oe"));
    const auto latin = transliteratedToLatin(text);
    if (!latin)
        return composed;
    return removingDiacritics(*latin);
}

// Picks the highest-scoring id for the last position of the sequence, after verifying that the
// tensor is a 1 x length x vocabSize block of floats.
Result<qint64, NativeEnglishPhonemizerError> NativeBARTG2P::checkLogits(const ONNXTensor& logits, qint64 length,
                                                                        qint64 vocabSize)
{
    if (logits.elementType != TensorElementType::float32
        || logits.shape != std::vector<std::int64_t>{1, length, vocabSize})
        return failWith(Kind::invalidDecoderLogits);
    if (length < 1 || vocabSize < 1 || logits.bytes.size() != length * vocabSize * qsizetype(sizeof(float)))
        return failWith(Kind::invalidDecoderLogits);
    // With length 3 and 63 ids the tensor holds 3 * 63 * 4 = 756 bytes, and the last row starts at
    // byte 504. Earlier rows concern tokens already chosen.
    const char* last = logits.bytes.constData() + (length - 1) * vocabSize * qsizetype(sizeof(float));
    float best = std::numeric_limits<float>::lowest();
    qint64 bestID = 0;
    for (qint64 id = 0; id < vocabSize; ++id) {
        float score = 0;
        // Copying the bytes avoids assuming that the buffer is aligned for float.
        std::memcpy(&score, last + id * qsizetype(sizeof(float)), sizeof(float));
        // NaN would lose each comparison and be passed over silently, so it is refused explicitly.
        if (!std::isfinite(score))
            return failWith(Kind::invalidDecoderLogits);
        // The strict comparison gives a tie to the lowest id.
        if (score > best) {
            best = score;
            bestID = id;
        }
    }
    return bestID;
}

Result<Success, NativeEnglishPhonemizerError> NativeBARTG2P::checkEncoderOutput(const ONNXTensor& output,
                                                                                const std::vector<std::int64_t>& shape)
{
    if (output.elementType != TensorElementType::float32 || output.shape != shape)
        return failWith(Kind::invalidEncoderOutput);
    qint64 count = 1;
    for (const std::int64_t dimension : shape) {
        // Dividing first keeps the element count times 4 bytes from overflowing. A zero dimension
        // skips the division and makes the count 0, which is refused below.
        if (dimension < 0 || (dimension > 0 && count > std::numeric_limits<qint64>::max() / 4 / dimension))
            return failWith(Kind::invalidEncoderOutput);
        count *= dimension;
    }
    if (count < 1 || output.bytes.size() != count * qint64(sizeof(float)))
        return failWith(Kind::invalidEncoderOutput);
    const char* data = output.bytes.constData();
    // The whole tensor is scanned, not just one row, because all of it is fed to the decoder at
    // each step.
    for (qint64 i = 0; i < count; ++i) {
        float value = 0;
        std::memcpy(&value, data + i * qsizetype(sizeof(float)), sizeof(float));
        if (!std::isfinite(value))
            return failWith(Kind::invalidEncoderOutput);
    }
    return Success{};
}

// Uses greedy decoding: one best id per decoder run, with no alternatives kept. The token is not
// passed to the sessions, so cancellation is noticed only between runs.
Result<QString, BARTDecodeError> NativeBARTG2P::decode(const QString& word, const CancellationToken& token)
{
    const auto failKind = [](Kind kind) { return fail(BARTDecodeError(NativeEnglishPhonemizerError::of(kind))); };
    const auto cancelled = [] { return fail(BARTDecodeError(CancellationError{})); };
    const BARTConfiguration& c = m_configuration;
    if (token.isCancelled())
        return cancelled();

    QString normalized = normalizeWord(word);
    // Both curly quotes become the straight apostrophe, so either way of typing a contraction
    // gives the same ids.
    normalized.replace(u'\u2018', u'\'').replace(u'\u2019', u'\'');
    const QStringList characters = charactersOf(normalized);
    // Two of the 64 positions are reserved for the begin and end tokens, so a word may have at
    // most 62 characters.
    if (characters.isEmpty() || characters.size() > c.maxPositionEmbeddings - 2)
        return failKind(Kind::unsupportedText);

    // A three-letter word becomes 1, its three character ids, then 2, which makes n 5 and the
    // expected encoder output 1 x 5 x 128.
    std::vector<std::int64_t> ids{c.bosTokenID};
    for (const QString& character : characters) {
        const auto found = m_graphemeIDs.constFind(character);
        // Finding the character is not enough: an id below firstCharacterID is refused too, so a
        // typed underscore cannot pass as a placeholder.
        if (found == m_graphemeIDs.constEnd() || *found < firstCharacterID)
            return failKind(Kind::unsupportedText);
        ids.push_back(*found);
    }
    ids.push_back(c.eosTokenID);
    const std::int64_t n = std::int64_t(ids.size());

    auto encoded = m_sessions.encoder->run({{QStringLiteral("input_ids"), ONNXTensor::fromInt64(ids, {1, n})}},
                                           {QStringLiteral("encoder_hidden_states")});
    if (!encoded)
        return failKind(Kind::runtimeFailure);
    if (token.isCancelled())
        return cancelled();
    const auto hidden = encoded->constFind(QStringLiteral("encoder_hidden_states"));
    if (hidden == encoded->constEnd())
        return failKind(Kind::invalidEncoderOutput);
    if (auto checked = checkEncoderOutput(*hidden, {1, n, c.dModel}); !checked)
        return fail(BARTDecodeError(checked.error()));

    std::vector<std::int64_t> sequence{c.decoderStartTokenID};
    QString phonemes;
    // At most 63 runs. The first must yield the begin token, leaving 62 for phonemes and the end
    // token, so the longest result has 61 phonemes. The sequence fed in never exceeds 63 ids,
    // within the 64 positions.
    for (qint64 step = 0; step < c.maxPositionEmbeddings - 1; ++step) {
        if (token.isCancelled())
            return cancelled();
        const std::int64_t m = std::int64_t(sequence.size());
        auto decoded =
            m_sessions.decoder->run({{QStringLiteral("decoder_input_ids"), ONNXTensor::fromInt64(sequence, {1, m})},
                                     {QStringLiteral("encoder_hidden_states"), *hidden}},
                                    {QStringLiteral("logits")});
        if (!decoded)
            return failKind(Kind::runtimeFailure);
        if (token.isCancelled())
            return cancelled();
        const auto logits = decoded->constFind(QStringLiteral("logits"));
        if (logits == decoded->constEnd())
            return failKind(Kind::invalidDecoderLogits);
        const auto id = checkLogits(*logits, m, c.vocabSize);
        if (!id)
            return fail(BARTDecodeError(id.error()));
        // From the start token alone the model has to predict the begin token. It is fed back,
        // making the sequence 1, 1, but adds nothing to the phonemes.
        if (m == 1) {
            if (*id != c.bosTokenID)
                return fail(BARTDecodeError(NativeEnglishPhonemizerError::invalidGeneratedToken(*id)));
            sequence.push_back(*id);
            continue;
        }
        // An end token straight after the begin token would mean an empty pronunciation, which is
        // reported as an error.
        if (*id == c.eosTokenID) {
            if (phonemes.isEmpty())
                return failKind(Kind::emptyModelOutput);
            return phonemes;
        }
        // The model scores 63 ids but the alphabets have only 50 or 49 entries, so a US id of 50
        // to 62 has no character. The upper bound must be tested before the list is indexed.
        if (*id < firstCharacterID || *id >= m_phonemeCharacters.size()
            || !m_allowedPhonemes.contains(m_phonemeCharacters[*id]))
            return fail(BARTDecodeError(NativeEnglishPhonemizerError::invalidGeneratedToken(*id)));
        phonemes += m_phonemeCharacters[*id];
        sequence.push_back(*id);
    }
    // The limit was reached without an end token; the phonemes gathered so far are discarded.
    return failKind(Kind::unterminatedModelOutput);
}

// The returned function holds `runtime` by reference, so the runtime must outlive it. The token is
// captured by value and shared by each call, so once it is cancelled later words fail as cancelled
// too.
std::function<Result<QString, BARTDecodeError>(const QString&)> BARTFallback::bind(NativeBARTG2P& runtime,
                                                                                   CancellationToken token)
{
    // The shipped spellers learnt lower-case words only (train_fallback.py folds the dictionaries'
    // words to lower case): an upper-case letter's id was never trained, so a capital would be
    // misread ("Saoirse" began with k). Names therefore go in folded.
    return [&runtime, token](const QString& word) { return runtime.decode(word.toLower(), token); };
}

} // namespace lumavoce
