#pragma once

// TTSEngine: the one interface behind which every voice sits. An engine turns one passage of
// text into mono float audio and never plays it.
//
// Threads: every operation is called on the GUI thread; prepare and synthesize may suspend while
// work runs on a worker and always resume, and complete, on the GUI thread.
// Ownership: engines are shared (the library store and the player both hold one) through
// TTSEngineRef. A running prepare or synthesize task uses the engine, so its caller keeps a
// reference until the task has finished.
// Failure: prepare and synthesize fail with an EngineError wrapping the engine's own typed error;
// the caller hands it to the same engine's failureReason and works with the reason only. A
// cancelled or superseded synthesis fails with the foundation's cancellation error.

#include "foundation/result.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/speech_failure_reason.h"
#include "speech/engine/tts_audio_chunk.h"
#include "speech/engine/tts_voice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lumavoce {

struct TTSEngineCapabilities {
    // The player may synthesise a book's opening passage ahead of a play command.
    bool supportsIdlePrefetch = false;
    bool supportsBackgroundSynthesis = false;

    bool operator==(const TTSEngineCapabilities&) const = default;
};

// The argument of one synthesis.
struct TTSRequest {
    QString text;
    // None means the engine's default voice.
    std::optional<QString> voiceID;
    // 1.0 is normal speed; each engine checks the range it accepts.
    float rate = 1.0f;

    bool operator==(const TTSRequest&) const = default;
};

class TTSEngine {
public:
    virtual ~TTSEngine() = default;

    // Stable dotted identifier such as "kokoro.onnx.cpu.english"; keys the player's cache.
    virtual QString identifier() const = 0;
    virtual QString displayName() const = 0;
    // The voices usable now; may be empty, and may be read before prepare.
    virtual QList<TTSVoice> availableVoices() const = 0;
    // The voice used when a request names none.
    virtual std::optional<QString> defaultVoiceID() const = 0;
    virtual TTSEngineCapabilities capabilities() const = 0;

    // Loads and checks everything the engine needs; called before the first synthesis.
    virtual QCoro::Task<Status<EngineError>> prepare() = 0;
    // Renders one passage. The request is taken by value: the task outlives the caller's frame.
    virtual QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) = 0;
    // Cancels the running preparation or synthesis, if any, without waiting for it; safe at any
    // time on the GUI thread. A later request starts afresh.
    virtual void cancel() = 0;
    // Classifies any error that prepare or synthesize raised. Total.
    virtual SpeechFailureReason failureReason(const EngineError& error) const = 0;

protected:
    TTSEngine() = default;
    TTSEngine(const TTSEngine&) = delete;
    TTSEngine& operator=(const TTSEngine&) = delete;
};

using TTSEngineRef = std::shared_ptr<TTSEngine>;

} // namespace lumavoce
