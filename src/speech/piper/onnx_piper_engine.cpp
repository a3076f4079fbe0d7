/*
 * Ties one voice pack's front end to the shared Piper session and exposes the pair as a speech
 * engine. Preparing readies the front end and then loads the voice. Synthesis turns text into
 * phoneme strings, hands them to the session and wraps the returned samples as a chunk. Both go
 * through the same request object, which cancel() also acts on, and a flag set by a successful
 * prepare is consulted before synthesis starts.
 */
#include "speech/piper/onnx_piper_engine.h"

#include "speech/engine/speech_error.h"

namespace lumavoce {

namespace {

EngineError cancelled()
{
    return EngineError(CancellationError{});
}

} // namespace

Result<std::shared_ptr<ONNXPiperEngine>, OptionalSpeechError> ONNXPiperEngine::create(
    const SelectedLanguagePack& selection, const QUrl& modelsURL, OptionalLanguagePhonemizerRef frontend,
    std::shared_ptr<ONNXPiperSession> session)
{
    // The session's own pins supply the entry, so the pack is judged here by the same catalogue
    // that the session's load uses later. The session must not be null, since it is dereferenced
    // before anything else is checked.
    const std::optional<SelectedLanguagePack> entry = session->pins().catalogEntry(selection.id);
    if (!matchesCatalogue(selection, LanguagePackEngineKind::piper, entry))
        return fail(OptionalSpeechError::invalidSelection);
    // The constructor is private, which std::make_shared cannot reach, so the object is allocated
    // here and handed straight to its owner.
    return std::shared_ptr<ONNXPiperEngine>(
        new ONNXPiperEngine(selection, modelsURL, std::move(frontend), std::move(session)));
}

ONNXPiperEngine::ONNXPiperEngine(SelectedLanguagePack selection, QUrl modelsURL, OptionalLanguagePhonemizerRef frontend,
                                 std::shared_ptr<ONNXPiperSession> session)
    : SelectedPackEngine(std::move(selection), std::move(modelsURL), std::move(frontend))
    , m_session(std::move(session))
{
}

ONNXPiperEngine::~ONNXPiperEngine() = default;

QString ONNXPiperEngine::identifier() const
{
    // The voice identifier is appended to a fixed prefix, so de_DE-mls-medium gives
    // piper.onnx.cpu.de_DE-mls-medium and two voices never share an identifier.
    return QStringLiteral("piper.onnx.cpu.") + selection().voiceID;
}

QString ONNXPiperEngine::displayName() const
{
    return QStringLiteral("Piper on-device");
}

QCoro::Task<Status<EngineError>> ONNXPiperEngine::prepare()
{
    // Nothing in this class clears the flag again, so later calls return here without touching the
    // front end or the session.
    if (m_isPrepared)
        co_return success();
    auto preparing =
        m_requests.prepare([frontend = frontend(), session = m_session, selection = selection(), folder = modelsURL()](
                               CancellationToken token) -> QCoro::Task<Result<Success, EngineError>> {
            // The front end comes first, so its failure ends the preparation before the session is
            // asked to replace the voice it holds.
            auto preparedTask = frontend->prepare(token);
            auto prepared = co_await std::move(preparedTask);
            if (!prepared)
                co_return prepared.failure();
            auto loadedTask = session->load(selection, folder, token);
            auto loaded = co_await std::move(loadedTask);
            if (!loaded)
                co_return loaded.failure();
            // A cancellation that arrives while the load is finishing still turns into a failure,
            // which keeps the flag below unset.
            if (token.isCancelled())
                co_return fail(cancelled());
            co_return success();
        });
    const Result<Success, EngineError> outcome = co_await std::move(preparing);
    if (!outcome)
        co_return outcome.failure();
    // Set on the engine itself and only after success, outside the task above, which holds no
    // pointer to the engine.
    m_isPrepared = true;
    co_return success();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> ONNXPiperEngine::synthesize(TTSRequest request)
{
    if (std::optional<EngineError> refused = refusal(request, m_isPrepared))
        co_return fail(std::move(*refused));

    auto synthesizing = m_requests.synthesize(
        [frontend = frontend(), session = m_session, selection = selection(), folder = modelsURL(), text = request.text,
         rate = request.rate](CancellationToken token) -> QCoro::Task<Result<TTSAudioChunk, EngineError>> {
            auto phonemesTask = frontend->phonemize(text, token);
            auto phonemes = co_await std::move(phonemesTask);
            if (!phonemes)
                co_return phonemes.failure();
            // Stops before a job is queued on the session for phonemes that are no longer wanted.
            if (token.isCancelled())
                co_return fail(cancelled());
            // The pack and folder go along because the session is shared: if another engine has
            // replaced the voice since prepare, run loads this one again.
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
    // The optional-speech errors are matched first, then the general speech errors, and what
    // neither recognises becomes unknownEngineFailure. The qualified name is needed because this
    // member hides the free function of the same name.
    if (const auto* optional = error.as<OptionalSpeechError>())
        return lumavoce::failureReason(*optional);
    if (const auto reason = fromSpeechErrorIfAny(error))
        return *reason;
    return SpeechFailureReason::unknownEngineFailure;
}

} // namespace lumavoce
