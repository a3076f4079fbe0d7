#include "speech/piper/onnx_piper_engine.h"

#include "speech/engine/speech_error.h"

#include <cmath>

namespace lumavoce {

namespace {

constexpr qsizetype maximumTextLength = 480; // UTF-16 units

EngineError cancelled()
{
    return EngineError(CancellationError{});
}

} // namespace

Result<std::shared_ptr<ONNXPiperEngine>, OptionalSpeechError> ONNXPiperEngine::create(
    const SelectedLanguagePack& selection, const QUrl& modelsURL, OptionalLanguagePhonemizerRef frontend,
    std::shared_ptr<ONNXPiperSession> session)
{
    const std::optional<SelectedLanguagePack> entry = session->pins().catalogEntry(selection.id);
    if (selection.engineKind != LanguagePackEngineKind::piper || !entry || *entry != selection)
        return fail(OptionalSpeechError::invalidSelection);
    return std::shared_ptr<ONNXPiperEngine>(
        new ONNXPiperEngine(selection, modelsURL, std::move(frontend), std::move(session)));
}

ONNXPiperEngine::ONNXPiperEngine(SelectedLanguagePack selection, QUrl modelsURL, OptionalLanguagePhonemizerRef frontend,
                                 std::shared_ptr<ONNXPiperSession> session)
    : m_selection(std::move(selection))
    , m_modelsURL(std::move(modelsURL))
    , m_frontend(std::move(frontend))
    , m_session(std::move(session))
{
}

ONNXPiperEngine::~ONNXPiperEngine() = default;

QString ONNXPiperEngine::identifier() const
{
    return QStringLiteral("piper.onnx.cpu.") + m_selection.voiceID;
}

QString ONNXPiperEngine::displayName() const
{
    return QStringLiteral("Piper on-device");
}

QList<TTSVoice> ONNXPiperEngine::availableVoices() const
{
    return {TTSVoice{m_selection.voiceID, m_selection.voiceName, m_selection.languageCode, identifier()}};
}

std::optional<QString> ONNXPiperEngine::defaultVoiceID() const
{
    return m_selection.voiceID;
}

TTSEngineCapabilities ONNXPiperEngine::capabilities() const
{
    return {true, true};
}

QCoro::Task<Status<EngineError>> ONNXPiperEngine::prepare()
{
    if (m_isPrepared)
        co_return success();
    auto preparing =
        m_requests.prepare([frontend = m_frontend, session = m_session, selection = m_selection, folder = m_modelsURL](
                               CancellationToken token) -> QCoro::Task<Result<Success, EngineError>> {
            auto preparedTask = frontend->prepare(token);
            auto prepared = co_await std::move(preparedTask);
            if (!prepared)
                co_return prepared.failure();
            auto loadedTask = session->load(selection, folder, token);
            auto loaded = co_await std::move(loadedTask);
            if (!loaded)
                co_return loaded.failure();
            if (token.isCancelled())
                co_return fail(cancelled());
            co_return success();
        });
    const Result<Success, EngineError> outcome = co_await std::move(preparing);
    if (!outcome)
        co_return outcome.failure();
    m_isPrepared = true;
    co_return success();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> ONNXPiperEngine::synthesize(TTSRequest request)
{
    if (!std::isfinite(request.rate) || request.rate < 0.5f || request.rate > 2.0f)
        co_return fail(OptionalSpeechError::invalidRate);
    if (request.voiceID && *request.voiceID != m_selection.voiceID)
        co_return fail(OptionalSpeechError::invalidSelection);
    if (request.text.trimmed().isEmpty())
        co_return fail(SpeechError::noAudio);
    if (request.text.size() > maximumTextLength)
        co_return fail(SpeechError::tooLong);
    if (!m_isPrepared)
        co_return fail(OptionalSpeechError::notPrepared);

    auto synthesizing = m_requests.synthesize(
        [frontend = m_frontend, session = m_session, selection = m_selection, folder = m_modelsURL, text = request.text,
         rate = request.rate](CancellationToken token) -> QCoro::Task<Result<TTSAudioChunk, EngineError>> {
            auto phonemesTask = frontend->phonemize(text, token);
            auto phonemes = co_await std::move(phonemesTask);
            if (!phonemes)
                co_return phonemes.failure();
            if (token.isCancelled())
                co_return fail(cancelled());
            auto audioTask = session->run(*phonemes, selection, folder, rate, token);
            auto audio = co_await std::move(audioTask);
            if (!audio)
                co_return audio.failure();
            co_return TTSAudioChunk{std::move(audio->samples), audio->sampleRate};
        });
    Result<TTSAudioChunk, EngineError> outcome = co_await std::move(synthesizing);
    co_return outcome;
}

void ONNXPiperEngine::cancel()
{
    m_requests.cancel();
}

SpeechFailureReason ONNXPiperEngine::failureReason(const EngineError& error) const
{
    if (const auto* optional = error.as<OptionalSpeechError>())
        return lumavoce::failureReason(*optional);
    if (const auto reason = fromSpeechErrorIfAny(error))
        return *reason;
    return SpeechFailureReason::unknownEngineFailure;
}

} // namespace lumavoce
