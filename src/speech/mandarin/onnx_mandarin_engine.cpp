#include "speech/mandarin/onnx_mandarin_engine.h"

#include "speech/engine/speech_error.h"
#include "speech/kokoro/kokoro_failure_reason.h"
#include "speech/inference/onnx_kokoro_error.h"
#include "speech/inference/verified_kokoro_voice.h"

#include <cmath>

namespace lumavoce {

namespace {

constexpr qsizetype maximumTextLength = 480; // UTF-16 units
constexpr qsizetype passagePhonemeLimit = 65536;
constexpr qsizetype chunkPhonemeLimit = 510;
constexpr qsizetype maximumPassageSamples = 2880000; // 120 s at 24 kHz
const QString engineIdentifier = QStringLiteral("kokoro.onnx.cpu.mandarin");

EngineError cancelled()
{
    return EngineError(CancellationError{});
}

template<class... Ts>
EngineError unwrap(const std::variant<Ts...>& failure)
{
    return std::visit([](const auto& error) { return EngineError(error); }, failure);
}

SpeechFailureReason classifyFrontend(const MandarinFrontendError& error)
{
    using K = MandarinFrontendError::Kind;
    using R = SpeechFailureReason;
    switch (error.kind) {
    case K::invalidPinyin:
        return R::pronunciationInvalidOutput;
    case K::unsupportedSource:
    case K::missingPronunciation:
        return R::unsupportedText;
    case K::phonemeLimitExceeded:
    case K::inputTooLong:
        return R::passageTooLong;
    case K::emptyPronunciation:
        return R::noAudio;
    case K::invalidResource:
    case K::resourceChecksumMismatch:
        return R::assetsInvalid;
    }
    return R::unknownEngineFailure;
}

SpeechFailureReason classifyChunking(MandarinSpeechChunkError error)
{
    switch (error) {
    case MandarinSpeechChunkError::invalidLimit:
    case MandarinSpeechChunkError::invalidMapping:
        return SpeechFailureReason::pronunciationInvalidOutput;
    case MandarinSpeechChunkError::indivisibleSpanExceedsLimit:
        return SpeechFailureReason::passageTooLong;
    case MandarinSpeechChunkError::chunkWithoutPronunciation:
        return SpeechFailureReason::unsupportedText;
    }
    return SpeechFailureReason::unknownEngineFailure;
}

SpeechFailureReason classifyOwn(ONNXMandarinError error)
{
    switch (error) {
    case ONNXMandarinError::notPrepared:
    case ONNXMandarinError::assetsUnavailable:
        return SpeechFailureReason::assetsUnavailable;
    case ONNXMandarinError::unsafeAsset:
    case ONNXMandarinError::invalidAsset:
        return SpeechFailureReason::assetsInvalid;
    case ONNXMandarinError::invalidAudio:
        return SpeechFailureReason::synthesisInvalidOutput;
    case ONNXMandarinError::audioLimitExceeded:
        return SpeechFailureReason::passageTooLong;
    }
    return SpeechFailureReason::unknownEngineFailure;
}

} // namespace

ONNXMandarinEngine::ONNXMandarinEngine(QUrl installedAssetsURL, KokoroPackRuntime runtime,
                                       std::shared_ptr<const MandarinFrontendLoader> loader, MandarinResourcePins pins)
    : m_installedAssetsURL(std::move(installedAssetsURL))
    , m_runtime(std::move(runtime))
    , m_loader(std::move(loader))
    , m_pins(std::move(pins))
{
}

ONNXMandarinEngine::~ONNXMandarinEngine() = default;

QString ONNXMandarinEngine::identifier() const
{
    return engineIdentifier;
}

QString ONNXMandarinEngine::displayName() const
{
    return QStringLiteral("Kokoro Mandarin on-device");
}

QList<TTSVoice> ONNXMandarinEngine::availableVoices() const
{
    return {TTSVoice{mandarinVoiceID, QStringLiteral("Yunxi"), QStringLiteral("zh-CN"), engineIdentifier}};
}

std::optional<QString> ONNXMandarinEngine::defaultVoiceID() const
{
    return mandarinVoiceID;
}

TTSEngineCapabilities ONNXMandarinEngine::capabilities() const
{
    return {true, true};
}

QCoro::Task<Status<EngineError>> ONNXMandarinEngine::prepare()
{
    if (m_prepared)
        co_return success();
    auto preparing =
        m_requests.prepare([folder = m_installedAssetsURL, runtime = m_runtime, loader = m_loader,
                            pins = m_pins](CancellationToken token) -> QCoro::Task<Result<Prepared, EngineError>> {
            auto read = [folder, pins, loader, catalog = runtime.catalog, token] {
                return MandarinInstalledAssets::load(folder, pins, *loader, catalog, token);
            };
            auto loadingTask = runtime.fileWorker->run(token, std::move(read));
            auto loaded = co_await std::move(loadingTask);
            if (!loaded)
                co_return loaded.failure();
            if (token.isCancelled())
                co_return fail(cancelled());
            auto vocabulary = KokoroTokens::loadTokenizerVocabulary(runtime.vocabularyFolder, runtime.tokenizerSha256);
            if (!vocabulary)
                co_return fail(unwrap(vocabulary.error()));
            if (token.isCancelled())
                co_return fail(cancelled());
            auto packTask = runtime.session->loadPack(token);
            auto pack = co_await std::move(packTask);
            if (!pack)
                co_return fail(unwrap(pack.error()));
            if (token.isCancelled())
                co_return fail(cancelled());
            auto installTask = runtime.session->installOptionalVoice(std::move(loaded->voice), token);
            auto installed = co_await std::move(installTask);
            if (!installed)
                co_return fail(unwrap(installed.error()));
            if (token.isCancelled())
                co_return fail(cancelled());
            co_return Prepared{std::move(loaded->frontend), std::move(*vocabulary)};
        });
    Result<Prepared, EngineError> outcome = co_await std::move(preparing);
    if (!outcome)
        co_return outcome.failure();
    if (!m_prepared)
        m_prepared = std::move(*outcome);
    co_return success();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> ONNXMandarinEngine::synthesize(TTSRequest request)
{
    if (!std::isfinite(request.rate) || request.rate < 0.5f || request.rate > 2.0f)
        co_return fail(ONNXKokoroError(ONNXKokoroError::Kind::invalidRate));
    if (request.voiceID && *request.voiceID != mandarinVoiceID)
        co_return fail(ONNXKokoroError(ONNXKokoroError::Kind::unsupportedVoice));
    if (request.text.trimmed().isEmpty())
        co_return fail(SpeechError::noAudio);
    if (request.text.size() > maximumTextLength)
        co_return fail(SpeechError::tooLong);
    if (!m_prepared)
        co_return fail(ONNXMandarinError::notPrepared);

    auto synthesizing = m_requests.synthesize(
        [prepared = *m_prepared, session = m_runtime.session, text = request.text,
         rate = request.rate](CancellationToken token) -> QCoro::Task<Result<TTSAudioChunk, EngineError>> {
            auto readingTask = prepared.frontend->phonemize(text, passagePhonemeLimit, token);
            auto pronunciation = co_await std::move(readingTask);
            if (!pronunciation)
                co_return pronunciation.failure();
            auto chunks = prepared.frontend->makeChunks(*pronunciation, chunkPhonemeLimit, token);
            if (!chunks)
                co_return chunks.failure();
            QList<float> samples;
            if (chunks->isEmpty()) {
                if (token.isCancelled())
                    co_return fail(cancelled());
                co_return fail(ONNXMandarinError::invalidAudio);
            }
            for (const MandarinSpeechChunk& chunk : *chunks) {
                if (token.isCancelled())
                    co_return fail(cancelled());
                // Encoded just before it runs.
                auto ids = KokoroTokens::encodeChunkIDs(chunk.phonemes, prepared.vocabulary, token);
                if (!ids)
                    co_return fail(unwrap(ids.error()));
                if (qsizetype(ids->size()) != chunk.phoneCount + 2)
                    co_return fail(ONNXKokoroError(ONNXKokoroError::Kind::unsupportedPronunciation));
                if (token.isCancelled())
                    co_return fail(cancelled());
                auto runTask = session->synthesize(std::move(*ids), mandarinVoiceID, rate, token);
                auto audio = co_await std::move(runTask);
                if (!audio)
                    co_return fail(unwrap(audio.error()));
                auto appended = appendChunkAudio(audio->samples, audio->sampleRate, samples, token);
                if (!appended)
                    co_return appended.failure();
            }
            if (token.isCancelled())
                co_return fail(cancelled());
            if (samples.isEmpty())
                co_return fail(ONNXMandarinError::invalidAudio);
            co_return TTSAudioChunk{std::move(samples), 24000.0};
        });
    Result<TTSAudioChunk, EngineError> outcome = co_await std::move(synthesizing);
    co_return outcome;
}

void ONNXMandarinEngine::cancel()
{
    m_requests.cancel();
}

Status<EngineError> ONNXMandarinEngine::appendChunkAudio(const QList<float>& chunk, double sampleRate,
                                                         QList<float>& passage, const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(cancelled());
    if (sampleRate != 24000.0 || chunk.isEmpty())
        return fail(ONNXMandarinError::invalidAudio);
    if (passage.size() + chunk.size() > maximumPassageSamples)
        return fail(ONNXMandarinError::audioLimitExceeded);
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (i % 4096 == 0 && token.isCancelled())
            return fail(cancelled());
        if (!std::isfinite(chunk[i]))
            return fail(ONNXMandarinError::invalidAudio);
    }
    if (token.isCancelled())
        return fail(cancelled());
    passage.append(chunk);
    return success();
}

SpeechFailureReason ONNXMandarinEngine::failureReason(const EngineError& error) const
{
    if (const auto* frontend = error.as<MandarinFrontendError>())
        return classifyFrontend(*frontend);
    if (const auto* chunking = error.as<MandarinSpeechChunkError>())
        return classifyChunking(*chunking);
    if (const auto* own = error.as<ONNXMandarinError>())
        return classifyOwn(*own);
    if (error.is<KokoroVoiceAssetError>())
        return SpeechFailureReason::invalidVoiceData;
    // The Kokoro session's errors and SpeechError by their tables; anything else (cancellation,
    // file errors, OptionalSpeechError, the English phonemizer's errors) is unclassified here.
    if (error.is<ONNXKokoroError>() || error.is<SpeechError>())
        return kokoroFailureReason(error);
    return SpeechFailureReason::unknownEngineFailure;
}

} // namespace lumavoce
