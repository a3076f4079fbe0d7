#include "pronunciation/english/service/native_english_phonemizer.h"

#include "planning/dialogue/dialogue_speech_structure.h"
#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/fallback/spelled_words.h"
#include "pronunciation/english/g2p/english_g2p.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/resources/english_resource_pins.h"
#include "pronunciation/english/tokens/text_preprocessing.h"
#include "speech/inference/onnx_kokoro_session.h"

#include <optional>

namespace lumavoce {

namespace {

using Kind = NativeEnglishPhonemizerError::Kind;
using PhonemizerFailure = EnglishPhonemizerFailure;

PhonemizerFailure ownError(Kind kind)
{
    return PhonemizerFailure(NativeEnglishPhonemizerError::of(kind));
}

PhonemizerFailure fromAssetFailure(const G2PAssetFailure& failure)
{
    if (std::holds_alternative<CancellationError>(failure))
        return PhonemizerFailure(CancellationError{});
    return PhonemizerFailure(std::get<NativeEnglishPhonemizerError>(failure));
}

bool isWhiteSpaceOrLineBreak(char16_t unit)
{
    return QChar::isSpace(unit) || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029';
}

QString trimmedOfWhiteSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpaceOrLineBreak(text[start].unicode()))
        ++start;
    while (end > start && isWhiteSpaceOrLineBreak(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

// One dialect's fallback speller, built from its configuration and its verified model bytes.
Result<std::unique_ptr<NativeBARTG2P>, PhonemizerFailure> loadRuntime(const QString& prefix, bool british,
                                                                      const QString& folder,
                                                                      const G2PExpectedAssets& pins,
                                                                      const CancellationToken& token)
{
    const QString configName = prefix + QStringLiteral("_bart_config.json");
    const QString encoderName = prefix + QStringLiteral("_bart_encoder.onnx");
    const QString decoderName = prefix + QStringLiteral("_bart_decoder.onnx");
    for (const QString& name : {configName, encoderName, decoderName}) {
        if (!pins.contains(name))
            return fail(ownError(Kind::assetsInvalid));
    }
    auto configBytes = readPinnedAsset(configName, pins[configName], folder, g2pConfigurationCap, token);
    if (!configBytes)
        return fail(fromAssetFailure(configBytes.error()));
    auto configuration = BARTConfiguration::decode(*configBytes);
    if (!configuration)
        return fail(ownError(Kind::assetsInvalid));
    if (!NativeBARTG2P::checkConfiguration(british, *configuration))
        return fail(ownError(Kind::assetsInvalid));

    QString paths[2];
    const QString names[2] = {encoderName, decoderName};
    for (int index = 0; index < 2; ++index) {
        auto path = validateG2PAssetName(names[index], folder);
        if (!path)
            return fail(fromAssetFailure(path.error()));
        if (auto sized = checkPinnedSize(*path, pins[names[index]].bytes); !sized)
            return fail(fromAssetFailure(sized.error()));
        paths[index] = *path;
    }
    QByteArray models[2];
    for (int index = 0; index < 2; ++index) {
        auto bytes = verifyPinnedFile(paths[index], pins[names[index]], token);
        if (!bytes)
            return fail(fromAssetFailure(bytes.error()));
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        models[index] = std::move(*bytes);
    }

    // The sessions are built from the very bytes that were verified.
    auto sessions = NativeBARTG2P::createSessions(models[0], models[1]);
    if (!sessions) {
        if (const auto* own = std::get_if<NativeEnglishPhonemizerError>(&sessions.error()))
            return fail(PhonemizerFailure(*own));
        return fail(ownError(Kind::runtimeFailure));
    }
    const LexiconInventories& inventories = lexiconInventories();
    return std::make_unique<NativeBARTG2P>(std::move(*configuration), std::move(*sessions),
                                           british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory);
}

Result<std::unique_ptr<EnglishG2P>, PhonemizerFailure> loadPipeline(bool british, const QString& folder,
                                                                    const G2PExpectedAssets& pins,
                                                                    const CancellationToken& token)
{
    auto pipeline = EnglishG2P::create(british, folder, EnglishG2P::defaultUnknownMarker(), pins, token);
    if (!pipeline) {
        if (std::holds_alternative<CancellationError>(pipeline.error()))
            return fail(PhonemizerFailure(CancellationError{}));
        if (const auto* file = std::get_if<SafeFileError>(&pipeline.error()); file && file->isCancellation())
            return fail(PhonemizerFailure(CancellationError{}));
        return fail(ownError(Kind::assetsInvalid));
    }
    return std::move(*pipeline);
}

// The phonemes of the tokens of [from, to), each followed by its white space, trimmed.
QString joinedPhonemes(const std::vector<MToken>& tokens, std::size_t from, std::size_t to)
{
    QString joined;
    for (std::size_t index = from; index < to; ++index) {
        joined += tokens[index].phonemes.value_or(QString());
        joined += tokens[index].whitespace;
    }
    return trimmedOfWhiteSpace(joined);
}

EnglishPhonemizerResult splitSpeaker(const QString& text, EnglishG2POutput output)
{
    EnglishPhonemizerResult result{std::move(output.phonemes), std::nullopt, std::nullopt};
    const auto colon = DialogueSpeechStructure::leadingSpeakerLabel(text);
    if (!colon)
        return result;
    const std::vector<MToken>& tokens = output.tokens;
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const MToken& token = tokens[index];
        if (qint64(token.tokenRange.location) == colon->location && qint64(token.tokenRange.length) == colon->length
            && token.phonemes == QStringLiteral(":")) {
            found = index;
            break;
        }
    }
    if (!found || *found == 0 || *found + 1 >= tokens.size())
        return result;
    QString speaker = joinedPhonemes(tokens, 0, *found);
    QString speech = joinedPhonemes(tokens, *found + 1, tokens.size());
    if (!speaker.isEmpty() && !speech.isEmpty()) {
        result.speakerPhonemes = std::move(speaker);
        result.speechPhonemes = std::move(speech);
    }
    return result;
}

} // namespace

struct NativeEnglishPhonemizer::State {
    struct Prepared {
        std::unique_ptr<EnglishG2P> usFrontend;
        std::unique_ptr<EnglishG2P> gbFrontend;
        std::unique_ptr<NativeBARTG2P> usRuntime;
        std::unique_ptr<NativeBARTG2P> gbRuntime;
        SpelledWords usSpelled;
        SpelledWords gbSpelled;
    };

    QString folder;
    G2PExpectedAssets pins;
    // Written once, on the worker, and read only there.
    std::optional<Prepared> prepared;

    Status<PhonemizerFailure> prepareNow(const CancellationToken& token)
    {
        if (prepared)
            return success();
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        if (auto folderValid = validateAssetsFolder(folder); !folderValid)
            return fail(fromAssetFailure(folderValid.error()));
        if (auto manifest = readG2PManifest(folder, pins, token); !manifest)
            return fail(fromAssetFailure(manifest.error()));
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));

        Prepared next;
        auto us = loadRuntime(QStringLiteral("us"), false, folder, pins, token);
        if (!us)
            return fail(us.error());
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        auto gb = loadRuntime(QStringLiteral("gb"), true, folder, pins, token);
        if (!gb)
            return fail(gb.error());
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        auto usFrontend = loadPipeline(false, folder, pins, token);
        if (!usFrontend)
            return fail(usFrontend.error());
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        auto gbFrontend = loadPipeline(true, folder, pins, token);
        if (!gbFrontend)
            return fail(gbFrontend.error());
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        prepared = Prepared{std::move(*usFrontend), std::move(*gbFrontend), std::move(*us), std::move(*gb), {}, {}};
        return success();
    }

    Result<EnglishPhonemizerResult, PhonemizerFailure> phonemizeNow(const QString& received, bool british,
                                                                    const CancellationToken& token)
    {
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        if (received.size() > maximumTextUnits || received.toUtf8().size() > maximumTextBytes)
            return fail(ownError(Kind::unsupportedText));
        QString text = received;
        text.remove(QChar(0xFEFF));
        text = canonicalComposition(repairText(text));
        if (trimmedOfWhiteSpace(text).isEmpty() || containsDisallowedControlCharacter(text))
            return fail(ownError(Kind::unsupportedText));

        if (!prepared) {
            if (auto ready = prepareNow(token); !ready)
                return fail(ready.error());
            if (!prepared)
                return fail(ownError(Kind::assetsUnavailable));
        }
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));

        EnglishG2P& frontend = british ? *prepared->gbFrontend : *prepared->usFrontend;
        NativeBARTG2P& runtime = british ? *prepared->gbRuntime : *prepared->usRuntime;
        SpelledWords& spelled = british ? prepared->gbSpelled : prepared->usSpelled;
        const auto decode = bartFallback(runtime, token);
        const std::function<Result<QString, BARTDecodeError>(const QString&)> fallback =
            [&](const QString& word) -> Result<QString, BARTDecodeError> {
            // The speller reads words folded to lower case, so «Ilse» and «ilse» are one word.
            const QString folded = word.toLower();
            if (auto known = spelled.find(folded))
                return std::move(*known);
            auto phonemes = decode(word);
            if (phonemes)
                spelled.remember(folded, *phonemes);
            return phonemes;
        };
        auto output = frontend.phonemize<BARTDecodeError>(text, false, fallback, token);
        if (!output) {
            const auto& error = output.error();
            if (std::holds_alternative<CancellationError>(error))
                return fail(PhonemizerFailure(CancellationError{}));
            if (const auto* fallback = std::get_if<BARTDecodeError>(&error)) {
                if (const auto* own = std::get_if<NativeEnglishPhonemizerError>(fallback))
                    return fail(PhonemizerFailure(*own));
                if (std::holds_alternative<CancellationError>(*fallback))
                    return fail(PhonemizerFailure(CancellationError{}));
                return fail(ownError(Kind::runtimeFailure));
            }
            return fail(ownError(Kind::unsupportedText));
        }
        if (token.isCancelled())
            return fail(PhonemizerFailure(CancellationError{}));
        if (!isAcceptableOutput(output->phonemes))
            return fail(ownError(Kind::unsupportedText));
        return splitSpeaker(text, std::move(*output));
    }
};

NativeEnglishPhonemizer::NativeEnglishPhonemizer(QString assetsFolder, G2PExpectedAssets pins)
    : m_state(std::make_shared<State>())
    , m_worker(std::make_shared<SerialWorker>(QStringLiteral("english-phonemizer")))
{
    m_state->folder = std::move(assetsFolder);
    m_state->pins = std::move(pins);
}

NativeEnglishPhonemizer::~NativeEnglishPhonemizer() = default;

std::shared_ptr<NativeEnglishPhonemizer> NativeEnglishPhonemizer::shared()
{
    // Never destroyed: its worker may still be busy when static destruction runs.
    static auto* instance = new std::shared_ptr<NativeEnglishPhonemizer>(
        std::make_shared<NativeEnglishPhonemizer>(neuralReaderAssetsFolder(), expectedG2PAssets()));
    return *instance;
}

QCoro::Task<Status<EnglishPhonemizerFailure>> NativeEnglishPhonemizer::prepare(CancellationToken token)
{
    auto state = m_state;
    auto worker = m_worker;
    auto task = worker->run(token, [state, token]() { return state->prepareNow(token); });
    co_return co_await std::move(task);
}

QCoro::Task<Result<EnglishPhonemizerResult, EnglishPhonemizerFailure>> NativeEnglishPhonemizer::phonemize(
    QString text, bool british, CancellationToken token)
{
    auto state = m_state;
    auto worker = m_worker;
    auto task = worker->run(
        token, [state, text = std::move(text), british, token]() { return state->phonemizeNow(text, british, token); });
    co_return co_await std::move(task);
}

std::function<Result<QString, BARTDecodeError>(const QString&)> NativeEnglishPhonemizer::bartFallback(
    NativeBARTG2P& runtime, CancellationToken token)
{
    return BARTFallback::bind(runtime, std::move(token));
}

bool NativeEnglishPhonemizer::isAcceptableOutput(const QString& phonemes)
{
    return !phonemes.isEmpty() && phonemes.toUtf8().size() <= maximumPhonemeBytes
        && !phonemes.contains(EnglishG2P::defaultUnknownMarker());
}

bool NativeEnglishPhonemizer::containsDisallowedControlCharacter(const QString& text)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (scalar != U'\t' && scalar != U'\n' && scalar != U'\r' && isControlOrFormat(scalar))
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

} // namespace lumavoce
