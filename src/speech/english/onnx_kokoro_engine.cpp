#include "speech/english/onnx_kokoro_engine.h"

#include "speech/engine/built_in_voice.h"
#include "speech/engine/chunk_audio_join.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/engine/pack_audio_accumulator.h"
#include "speech/engine/speech_error.h"

#include <cmath>

namespace lumavoce {

namespace {

const QString engineIdentifier = QStringLiteral("kokoro.onnx.cpu.english");
constexpr qsizetype passageLimit = 480;

// The digest of the tokenizer shipped with the application's voice; until it is delivered no
// file matches and preparation reports the assets as invalid.
const QString shippedTokenizerSha256(64, u'0');

Failure<EngineError> cancelled()
{
    return fail(EngineError(CancellationError{}));
}

bool isValidRate(float rate)
{
    return std::isfinite(rate) && rate >= 0.5f && rate <= 2.0f;
}

SpeechFailureReason classifyNativeEnglish(const NativeEnglishPhonemizerError& error)
{
    using K = NativeEnglishPhonemizerError::Kind;
    using R = SpeechFailureReason;
    switch (error.kind) {
    case K::assetsUnavailable:
        return R::assetsUnavailable;
    case K::assetsInvalid:
    case K::unsafeAsset:
    case K::assetIntegrityFailure:
        return R::assetsInvalid;
    case K::incompatibleModel:
        return R::modelIncompatible;
    case K::runtimeFailure:
        return R::pronunciationRuntimeFailure;
    case K::unsupportedText:
        return R::unsupportedText;
    case K::invalidGeneratedToken:
    case K::invalidEncoderOutput:
    case K::invalidDecoderLogits:
    case K::emptyModelOutput:
    case K::unterminatedModelOutput:
        return R::pronunciationInvalidOutput;
    }
    return R::unknownEngineFailure;
}

SpeechFailureReason classifyKokoro(const ONNXKokoroError& error)
{
    using K = ONNXKokoroError::Kind;
    using R = SpeechFailureReason;
    switch (error.kind) {
    case K::assetIntegrityFailure:
    case K::invalidManifest:
    case K::unsafeAsset:
        return R::assetsInvalid;
    case K::assetsUnavailable:
        return R::assetsUnavailable;
    case K::unsupportedVoice:
        return R::unsupportedVoice;
    case K::invalidVoiceData:
        return R::invalidVoiceData;
    case K::incompatibleModel:
        return R::modelIncompatible;
    case K::runtimeFailure:
        return R::synthesisRuntimeFailure;
    case K::invalidOutput:
        return R::synthesisInvalidOutput;
    case K::invalidRate:
        return R::invalidRate;
    case K::unsupportedPronunciation:
        return R::unsupportedPronunciation;
    }
    return R::unknownEngineFailure;
}

// Everything one synthesis uses, copied so that the engine may go away while it runs.
struct SynthesisJob {
    QString text;
    bool british = true;
    QString voiceID;
    float rate = 1.0f;
    KokoroVocabulary vocabulary;
    ONNXKokoroSession* runtime = nullptr;
    std::shared_ptr<EnglishPhonemizer> phonemizer;

    QCoro::Task<Result<TTSAudioChunk, EngineError>> run(CancellationToken token) const
    {
        auto phonemizing = phonemizer->phonemize(text, british, token);
        auto phonemes = co_await std::move(phonemizing);
        if (!phonemes)
            co_return fail(EngineError(phonemes.error()));
        if (token.isCancelled())
            co_return cancelled();

        QStringList parts;
        if (phonemes->speakerPhonemes && phonemes->speechPhonemes)
            parts = {*phonemes->speakerPhonemes, *phonemes->speechPhonemes};
        else
            parts = {phonemes->phonemes};
        QList<QList<std::vector<std::int64_t>>> chunkedParts;
        for (const QString& part : parts) {
            auto chunks = KokoroTokens::chunkPhonemes(part, vocabulary, token);
            if (!chunks)
                co_return fail(EngineError(chunks.error()));
            chunkedParts.append(std::move(*chunks));
        }

        QList<PackAudioAccumulator> audio;
        for (const QList<std::vector<std::int64_t>>& chunks : std::as_const(chunkedParts)) {
            PackAudioAccumulator accumulator;
            for (const std::vector<std::int64_t>& ids : chunks) {
                if (token.isCancelled())
                    co_return cancelled();
                auto running = runtime->synthesize(ids, voiceID, rate, token);
                auto samples = co_await std::move(running);
                if (!samples)
                    co_return fail(EngineError(samples.error()));
                if (token.isCancelled())
                    co_return cancelled();
                auto appended = accumulator.appendValidatedPackAudio(samples->samples, samples->sampleRate, token);
                if (!appended)
                    co_return fail(EngineError(appended.error()));
            }
            if (token.isCancelled())
                co_return cancelled();
            if (!accumulator.sampleRate || accumulator.samples.isEmpty())
                co_return fail(EngineError(SpeechError::noAudio));
            audio.append(std::move(accumulator));
        }

        if (audio.size() == 2) {
            auto joined = SpeechBenchmark::joinChunkAudio(audio[0].samples, audio[1].samples, *audio[0].sampleRate,
                                                          *audio[1].sampleRate, token);
            if (!joined)
                co_return fail(EngineError(joined.error()));
            co_return std::move(*joined);
        }
        co_return TTSAudioChunk{std::move(audio[0].samples), *audio[0].sampleRate};
    }
};

} // namespace

ONNXKokoroEngine::ONNXKokoroEngine(ONNXKokoroSession& runtime, std::shared_ptr<EnglishPhonemizer> phonemizer,
                                   QString assetsFolder, QString tokenizerSha256)
    : m_runtime(runtime)
    , m_phonemizer(std::move(phonemizer))
    , m_assetsFolder(std::move(assetsFolder))
    , m_tokenizerSha256(std::move(tokenizerSha256))
{
}

std::shared_ptr<ONNXKokoroEngine> ONNXKokoroEngine::create(std::shared_ptr<EnglishPhonemizer> phonemizer)
{
    return std::make_shared<ONNXKokoroEngine>(ONNXKokoroSession::shared(), std::move(phonemizer),
                                              neuralReaderAssetsFolder(), shippedTokenizerSha256);
}

ONNXKokoroEngine::~ONNXKokoroEngine()
{
    cancel();
}

QString ONNXKokoroEngine::identifier() const
{
    return engineIdentifier;
}

QString ONNXKokoroEngine::displayName() const
{
    return QStringLiteral("Kokoro on-device");
}

QList<TTSVoice> ONNXKokoroEngine::availableVoices() const
{
    TTSVoice voice = KokoroEngine::builtInVoice();
    voice.engineID = engineIdentifier;
    return {voice};
}

std::optional<QString> ONNXKokoroEngine::defaultVoiceID() const
{
    return QStringLiteral("bf_emma");
}

TTSEngineCapabilities ONNXKokoroEngine::capabilities() const
{
    return {true, true};
}

QCoro::Task<Status<EngineError>> ONNXKokoroEngine::prepare()
{
    const CancellationToken token = m_preparation;
    if (token.isCancelled())
        co_return cancelled();
    if (!m_vocabulary) {
        auto vocabulary = KokoroTokens::loadTokenizerVocabulary(m_assetsFolder, m_tokenizerSha256);
        if (!vocabulary)
            co_return fail(EngineError(vocabulary.error()));
        m_vocabulary = std::move(*vocabulary);
    }
    auto preparing = m_phonemizer->prepare(token);
    auto prepared = co_await std::move(preparing);
    if (!prepared)
        co_return fail(EngineError(prepared.error()));
    if (token.isCancelled())
        co_return cancelled();
    auto loading = m_runtime.loadPack(token);
    auto loaded = co_await std::move(loading);
    if (!loaded)
        co_return fail(EngineError(loaded.error()));
    if (token.isCancelled())
        co_return cancelled();
    co_return success();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> ONNXKokoroEngine::synthesize(TTSRequest request)
{
    if (!isValidRate(request.rate))
        co_return fail(EngineError(ONNXKokoroError(ONNXKokoroError::Kind::invalidRate)));
    if (request.text.trimmed().isEmpty())
        co_return fail(EngineError(SpeechError::noAudio));
    if (request.text.size() > passageLimit)
        co_return fail(EngineError(SpeechError::tooLong));
    const TTSVoice voice = KokoroEngine::resolveVoice(request.voiceID);
    if (request.voiceID && *request.voiceID != voice.id)
        co_return fail(EngineError(SpeechError::unavailable));
    if (!m_vocabulary)
        co_return fail(EngineError(ONNXKokoroError(ONNXKokoroError::Kind::assetsUnavailable)));

    cancel();
    const QUuid id = QUuid::createUuid();
    m_activeID = id;
    auto job = std::make_shared<SynthesisJob>(SynthesisJob{request.text, voice.language == u"en-GB", voice.id, request.rate,
                                                           *m_vocabulary, &m_runtime, m_phonemizer});
    m_activeTask = TaskHandle<TTSAudioChunk, EngineError>::start(
        [job](CancellationToken token) { return job->run(std::move(token)); });
    const TaskHandle<TTSAudioChunk, EngineError> task = *m_activeTask;

    auto joining = task.join();
    Result<TTSAudioChunk, EngineError> result = co_await std::move(joining);
    if (m_activeID == id) {
        m_activeTask.reset();
        m_activeID.reset();
        co_return result;
    }
    // Superseded or cancelled: a late success is dropped; an error is passed on.
    if (result)
        co_return cancelled();
    co_return result;
}

void ONNXKokoroEngine::cancel()
{
    m_activeID.reset();
    if (m_activeTask) {
        m_activeTask->cancel();
        m_activeTask.reset();
    }
    m_preparation.cancel();
    m_preparation = CancellationToken();
}

SpeechFailureReason ONNXKokoroEngine::failureReason(const EngineError& error) const
{
    return classify(error);
}

SpeechFailureReason ONNXKokoroEngine::classify(const EngineError& error)
{
    if (const auto* optional = error.as<OptionalSpeechError>())
        return lumavoce::failureReason(*optional);
    if (const auto* english = error.as<NativeEnglishPhonemizerError>())
        return classifyNativeEnglish(*english);
    if (const auto* kokoro = error.as<ONNXKokoroError>())
        return classifyKokoro(*kokoro);
    return fromSpeechError(error);
}

} // namespace lumavoce
