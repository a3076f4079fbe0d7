#include "speech/english/onnx_kokoro_engine.h"

#include "speech/engine/built_in_voice.h"
#include "speech/engine/chunk_audio_join.h"
#include "speech/engine/pack_audio_accumulator.h"
#include "speech/engine/speech_error.h"
#include "speech/kokoro/kokoro_failure_reason.h"
#include "speech/kokoro/kokoro_tokenizer_pin.h"

#include <cmath>

namespace lumavoce {

namespace {

const QString engineIdentifier = QStringLiteral("kokoro.onnx.cpu.english");
constexpr qsizetype passageLimit = 480;

Failure<EngineError> cancelled()
{
    return fail(EngineError(CancellationError{}));
}

bool isValidRate(float rate)
{
    return std::isfinite(rate) && rate >= 0.5f && rate <= 2.0f;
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
                                              neuralReaderAssetsFolder(), kokoroTokenizerSha256());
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
    auto preparing = m_requests.prepare(
        [loaded = m_vocabulary, folder = m_assetsFolder, pin = m_tokenizerSha256, phonemizer = m_phonemizer,
         runtime = &m_runtime](CancellationToken token) -> QCoro::Task<Result<KokoroVocabulary, EngineError>> {
            KokoroVocabulary vocabulary;
            if (loaded) {
                vocabulary = *loaded;
            } else {
                auto read = KokoroTokens::loadTokenizerVocabulary(folder, pin);
                if (!read)
                    co_return fail(EngineError(read.error()));
                vocabulary = std::move(*read);
            }
            auto phonemizerPreparing = phonemizer->prepare(token);
            auto prepared = co_await std::move(phonemizerPreparing);
            if (!prepared)
                co_return fail(EngineError(prepared.error()));
            if (token.isCancelled())
                co_return cancelled();
            auto loading = runtime->loadPack(token);
            auto pack = co_await std::move(loading);
            if (!pack)
                co_return fail(EngineError(pack.error()));
            if (token.isCancelled())
                co_return cancelled();
            co_return vocabulary;
        });
    auto outcome = co_await std::move(preparing);
    if (!outcome)
        co_return outcome.failure();
    if (!m_vocabulary)
        m_vocabulary = std::move(*outcome);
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

    auto job = std::make_shared<SynthesisJob>(SynthesisJob{request.text, voice.language == u"en-GB", voice.id,
                                                           request.rate, *m_vocabulary, &m_runtime, m_phonemizer});
    auto synthesizing = m_requests.synthesize([job](CancellationToken token) { return job->run(std::move(token)); });
    Result<TTSAudioChunk, EngineError> result = co_await std::move(synthesizing);
    co_return result;
}

void ONNXKokoroEngine::cancel()
{
    m_requests.cancel();
}

SpeechFailureReason ONNXKokoroEngine::failureReason(const EngineError& error) const
{
    return classify(error);
}

SpeechFailureReason ONNXKokoroEngine::classify(const EngineError& error)
{
    return kokoroFailureReason(error);
}

} // namespace lumavoce
