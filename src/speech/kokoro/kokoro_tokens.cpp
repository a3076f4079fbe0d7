#include "speech/kokoro/kokoro_tokens.h"

#include "foundation/digest.h"

#include <QChar>
#include <QFileInfo>

namespace lumavoce {

namespace {

constexpr qint64 tokenizerCap = 32768;

bool isPhonemeWhitespace(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isClosingMark(char32_t c)
{
    return c == U'"' || c == U'\'' || c == 0x201D || c == 0x2019 || c == U')' || c == U']' || c == U'}';
}

bool isCutMark(char32_t c)
{
    return c == U',' || c == U';' || c == U':' || c == U'.' || c == U'!' || c == U'?' || c == 0x2014 || c == 0x2026;
}

std::vector<std::int64_t> framed(const QList<EncodedPhone>& symbols, qsizetype from, qsizetype to)
{
    std::vector<std::int64_t> ids;
    ids.reserve(size_t(to - from + 2));
    ids.push_back(kokoroPadID);
    for (qsizetype i = from; i < to; ++i)
        ids.push_back(symbols[i].id);
    ids.push_back(kokoroPadID);
    return ids;
}

} // namespace

Result<KokoroVocabulary, KokoroVocabularyFailure> KokoroTokens::loadTokenizerVocabulary(const QString& assetsFolder,
                                                                                        const QString& pinnedSha256)
{
    using F = KokoroVocabularyFailure;
    using Kind = ONNXKokoroError::Kind;
    if (assetsFolder.isEmpty() || !QFileInfo(assetsFolder).isDir())
        return fail(F(ONNXKokoroError(Kind::assetsUnavailable)));
    // A shipped resource guarded by its digest: hard links are fine.
    auto contents = readFile(assetsFolder + QStringLiteral("/tokenizer.json"),
                             FileReadOptions{tokenizerCap, LinkPolicy::allowHardLinks, true, std::nullopt});
    if (!contents) {
        if (contents.error().isUnsafeItem())
            return fail(F(ONNXKokoroError(Kind::unsafeAsset)));
        return fail(F(contents.error()));
    }
    if (contents->bytes.isEmpty())
        return fail(F(ONNXKokoroError(Kind::unsafeAsset)));
    if (hexDigest(contents->sha256) != pinnedSha256)
        return fail(F(ONNXKokoroError::integrityFailure(QStringLiteral("tokenizer.json"))));
    const QByteArray& bytes = contents->bytes;

    const auto document = parseJson(bytes);
    if (!document)
        return fail(F(document.error()));
    // Paths link to their parents: each step stays a named local.
    const JsonPath rootPath = JsonPath::root();
    const JsonPath modelPath = rootPath.key(u"model");
    const JsonPath vocabPath = modelPath.key(u"vocab");
    const QJsonValue model = document->toObject().value(u"model");
    const QJsonValue vocabValue = model.toObject().value(u"vocab");
    if (!document->isObject() || !model.isObject() || !vocabValue.isObject()) {
        const bool noModel = !document->isObject() || !model.isObject();
        return fail(
            F(makeJsonError(model.isUndefined() || (!noModel && vocabValue.isUndefined()) ? JsonError::Kind::missingKey
                                                                                          : JsonError::Kind::wrongType,
                            noModel ? modelPath : vocabPath)));
    }
    const QJsonObject vocab = vocabValue.toObject();
    KokoroVocabulary vocabulary;
    for (auto entry = vocab.begin(); entry != vocab.end(); ++entry) {
        const auto id = fromJson<qint64>(entry.value(), vocabPath.key(entry.key()));
        if (!id)
            return fail(F(id.error()));
        vocabulary.insert(entry.key(), *id);
    }

    const auto invalid = fail(F(ONNXKokoroError(Kind::invalidManifest)));
    if (vocabulary.isEmpty() || vocabulary.value(QStringLiteral("$"), -1) != kokoroPadID
        || vocabulary.value(QStringLiteral(" "), -1) != kokoroSpaceID)
        return invalid;
    for (qint64 id : std::as_const(vocabulary)) {
        if (id < 0 || id > 177)
            return invalid;
    }
    return vocabulary;
}

Result<QList<EncodedPhone>, KokoroEncodingFailure> KokoroTokens::encodePhonemes(const QString& phonemes,
                                                                                const KokoroVocabulary& vocabulary,
                                                                                const CancellationToken& token)
{
    using F = KokoroEncodingFailure;
    QList<EncodedPhone> symbols;
    const QList<uint> scalars = phonemes.toUcs4();
    for (uint value : scalars) {
        if (symbols.size() % 256 == 0 && token.isCancelled())
            return fail(F(CancellationError{}));
        const auto scalar = char32_t(value);
        if (isPhonemeWhitespace(scalar)) {
            if (!symbols.isEmpty() && symbols.last().scalar != U' ')
                symbols.append({U' ', kokoroSpaceID});
            continue;
        }
        const qint64 id = vocabulary.value(QString::fromUcs4(&scalar, 1), -1);
        if (id <= 0)
            return fail(F(ONNXKokoroError(ONNXKokoroError::Kind::unsupportedPronunciation)));
        symbols.append({scalar, id});
    }
    if (!symbols.isEmpty() && symbols.last().scalar == U' ')
        symbols.removeLast();
    if (symbols.isEmpty())
        return fail(F(SpeechError::noAudio));
    return symbols;
}

Result<QList<std::vector<std::int64_t>>, KokoroEncodingFailure> KokoroTokens::chunkPhonemes(
    const QString& phonemes, const KokoroVocabulary& vocabulary, const CancellationToken& token)
{
    using F = KokoroEncodingFailure;
    const auto encoded = encodePhonemes(phonemes, vocabulary, token);
    if (!encoded)
        return encoded.failure();
    const QList<EncodedPhone>& e = *encoded;
    const qsizetype n = e.size();
    if (n > kokoroMaximumSymbols)
        return fail(F(SpeechError::tooLong));

    QList<std::vector<std::int64_t>> chunks;
    qsizetype s = 0;
    while (n - s > kokoroChunkSymbols) {
        if (token.isCancelled())
            return fail(F(CancellationError{}));
        qsizetype spaceCut = -1;
        qsizetype punctuationCut = -1;
        for (qsizetype c = s + 1; c <= s + kokoroChunkSymbols; ++c) {
            if (e[c - 1].scalar != U' ')
                continue;
            spaceCut = c;
            if (c - s < 255)
                continue;
            qsizetype k = c - 2;
            while (k >= s && isClosingMark(e[k].scalar))
                --k;
            if (k >= s && isCutMark(e[k].scalar))
                punctuationCut = c;
        }
        const qsizetype cut = punctuationCut >= 0 ? punctuationCut : spaceCut;
        if (cut < 0)
            return fail(F(SpeechError::tooLong));
        chunks.append(framed(e, s, cut));
        s = cut;
    }
    chunks.append(framed(e, s, n));
    if (chunks.size() > kokoroMaximumChunks)
        return fail(F(SpeechError::tooLong));
    return chunks;
}

Result<std::vector<std::int64_t>, KokoroEncodingFailure> KokoroTokens::encodeChunkIDs(
    const QString& phonemes, const KokoroVocabulary& vocabulary, const CancellationToken& token)
{
    const auto encoded = encodePhonemes(phonemes, vocabulary, token);
    if (!encoded)
        return encoded.failure();
    if (encoded->size() > kokoroChunkSymbols)
        return fail(KokoroEncodingFailure(SpeechError::tooLong));
    return framed(*encoded, 0, encoded->size());
}

} // namespace lumavoce
