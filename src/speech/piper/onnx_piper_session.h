#pragma once

// ONNXPiperSession: the one loaded Piper voice of the process and the serial worker that loads
// it and runs it. Every Piper engine shares it, so one Piper inference runs at a time.
//
// Loading verifies the voice's configuration against the built-in identity pins and the model
// against the catalogue's pinned voice file, then opens the model from exactly the verified
// bytes. A loaded voice stays until another voice or folder is loaded, or it is unloaded.
//
// Threads: create and call on the GUI thread (or any thread with an event loop); the work runs
// on the session's worker and the awaiting coroutine resumes on its own thread. The loaded voice
// is touched only on the worker.
// Errors: EngineError wrapping OptionalSpeechError, SpeechError, the verified-file read error
// (SafeFileError) or CancellationError.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/optional/piper_model_identity.h"
#include "speech/piper/piper_model_configuration.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class ONNXSession;

// What a Piper session trusts: the catalogue entry of a pack and the pins of a voice's
// configuration. The built-in ones are the static catalogue and identity table; tests give
// pins of their own fixture files.
struct PiperVoicePins {
    std::function<std::optional<SelectedLanguagePack>(const QString& packID)> catalogEntry;
    std::function<std::optional<PiperModelIdentity>(const QString& voiceID)> identity;

    static PiperVoicePins builtIn();
};

struct PiperAudio {
    QList<float> samples;
    double sampleRate = 0;
};

class ONNXPiperSession {
public:
    // The process-wide session, created on first use and kept until the process ends.
    static std::shared_ptr<ONNXPiperSession> shared();

    explicit ONNXPiperSession(PiperVoicePins pins = PiperVoicePins::builtIn());
    ~ONNXPiperSession();
    ONNXPiperSession(const ONNXPiperSession&) = delete;
    ONNXPiperSession& operator=(const ONNXPiperSession&) = delete;

    const PiperVoicePins& pins() const;

    // A loaded voice. Shared: a run keeps the voice it started with even if another is loaded.
    struct Loaded {
        QString voiceID;
        QUrl modelsURL;
        std::shared_ptr<ONNXSession> session;
        PiperModelConfiguration configuration;
    };

    // Makes the pack's voice in `modelsURL` the loaded voice, or keeps it when it already is.
    QCoro::Task<Result<std::shared_ptr<const Loaded>, EngineError>> load(SelectedLanguagePack selection, QUrl modelsURL,
                                                                         CancellationToken token);

    // Runs the voice over a passage's phoneme strings (1 to 64) at `speed` (0.5 to 2.0); the
    // strings' audio is levelled one by one and joined end to end at the voice's own rate.
    QCoro::Task<Result<PiperAudio, EngineError>> run(QStringList phonemes, SelectedLanguagePack selection,
                                                     QUrl modelsURL, float speed, CancellationToken token);

    // Drops the loaded voice if it is `voiceID`; otherwise nothing changes. Completes once done.
    QCoro::Task<void> unloadVoice(QString voiceID);

    struct State;

private:
    std::shared_ptr<State> m_state;
    SerialWorker m_worker; // last: destroyed first, finishing queued work while the state lives
};

} // namespace lumavoce
