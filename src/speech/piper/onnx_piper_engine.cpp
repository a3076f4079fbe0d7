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

Result<std::shared_ptr<ONNXPiperEngine>, OptionalSpeechError>
ONNXPiperEngine::create(const SelectedLanguagePack& selection, const QUrl& modelsURL,
                        OptionalLanguagePhonemizerRef frontend, std::shared_ptr<ONNXPiperSession> session)
{
    const std::optional<SelectedLanguagePack> entry = session->pins().catalogEntry(selection.id);
    if (selection.engineKind != LanguagePackEngineKind::piper || !entry || *entry != selection)
        return fail(OptionalSpeechError::invalidSelection);
    return std::shared_ptr<ONNXPiperEngine>(
        new ONNXPiperEngine(selection, modelsURL, std::move(frontend), std::move(session)));
}

ONNXPiperEngine::ONNXPiperEngine(SelectedLanguagePack selection, QUrl modelsURL,
                                 OptionalLanguagePhonemizerRef frontend, std::shared_ptr<ONNXPiperSession> session)
    : m_selection(std::move(selection))
    , m_modelsURL(std::move(modelsURL))
    , m_frontend(std::move(frontend))
    , m_session(std::move(session))
{
}

ONNXPiperEngine::~ONNXPiperEngine()
{
    m_preparation.cancel();
    m_synthesis.cancel();
}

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
    const Generation::Ticket ticket = m_generation.current();
    if (!m_preparation.isValid()) {
        m_preparation = TaskHandle<Success, EngineError>::start(
            [frontend = m_frontend, session = m_session, selection = m_selection,
             folder = m_modelsURL](CancellationToken token) -> QCoro::Task<Result<Success, EngineError>> {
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
    }
    const TaskHandle<Success, EngineError> task = m_preparation;
    auto joining = task.join();
    const Result<Success, EngineError> outcome = co_await std::move(joining);
    // Clear the handle only while it is still this task: a newer one may have been started.
    const bool current = m_generation.isCurrent(ticket);
    if (current && m_preparation.isValid() && m_preparation.token() == task.token())
        m_preparation = {};
    if (!outcome)
        co_return outcome.failure();
    if (!current)
        co_return fail(cancelled());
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

    m_synthesis.cancel();
    const Generation::Ticket ticket = m_generation.advance();
    m_synthesis = TaskHandle<TTSAudioChunk, EngineError>::start(
        [frontend = m_frontend, session = m_session, selection = m_selection, folder = m_modelsURL,
         text = request.text, rate = request.rate](CancellationToken token) -> QCoro::Task<Result<TTSAudioChunk, EngineError>> {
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
    const TaskHandle<TTSAudioChunk, EngineError> task = m_synthesis;
    auto joining = task.join();
    Result<TTSAudioChunk, EngineError> outcome = co_await std::move(joining);
    if (!m_generation.isCurrent(ticket))
        co_return fail(cancelled());
    m_synthesis = {};
    co_return outcome;
}

void ONNXPiperEngine::cancel()
{
    m_generation.advance();
    m_preparation.cancel();
    m_synthesis.cancel();
    m_preparation = {};
    m_synthesis = {};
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
