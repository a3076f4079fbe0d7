#pragma once

// ONNXPiperEngine: the speech engine of an installed Piper voice pack (Dutch, German,
// Ukrainian). The pack's front end turns a passage into phoneme strings; the shared Piper
// session maps them to identifiers and runs the voice; the audio comes back at the voice's own
// rate. It never plays audio.
//
// Threads and ownership: as for every TTSEngine (GUI thread; the caller keeps the engine while
// its prepare or synthesize runs). The preparation and synthesis tasks hold their own copies of
// the front end, session, pack and folder, so they never reach back into a destroyed engine.
// Overlapping requests follow EngineRequests; a cancelled preparation does not mark the engine
// prepared.

#include "speech/engine/engine_requests.h"
#include "speech/optional/selected_pack_engine.h"
#include "speech/piper/onnx_piper_session.h"

#include <memory>

namespace lumavoce {

class ONNXPiperEngine final : public SelectedPackEngine {
public:
    // Refuses (invalidSelection) a pack that is not Piper or differs from its catalogue entry as
    // the session's pins give it. `modelsURL` is the installed pack's models folder, as
    // validated by the caller.
    static Result<std::shared_ptr<ONNXPiperEngine>, OptionalSpeechError> create(
        const SelectedLanguagePack& selection, const QUrl& modelsURL, OptionalLanguagePhonemizerRef frontend,
        std::shared_ptr<ONNXPiperSession> session = ONNXPiperSession::shared());

    ~ONNXPiperEngine() override;

    QString identifier() const override;
    QString displayName() const override;

    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    SpeechFailureReason failureReason(const EngineError& error) const override;

    bool isPrepared() const { return m_isPrepared; }

private:
    ONNXPiperEngine(SelectedLanguagePack selection, QUrl modelsURL, OptionalLanguagePhonemizerRef frontend,
                    std::shared_ptr<ONNXPiperSession> session);

    std::shared_ptr<ONNXPiperSession> m_session;
    bool m_isPrepared = false;
    EngineRequests<Success> m_requests;
};

} // namespace lumavoce
