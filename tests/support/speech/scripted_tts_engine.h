#pragma once

// ScriptedTTSEngine: a TTSEngine for tests whose every answer is scripted, timed on a
// PlaybackClock (a VirtualClock in tests).
//
// It behaves as the real engines do: prepare is shared (a second caller joins the running one),
// a prepare that succeeded is not repeated, a newer synthesize or cancel() ends the older
// synthesis with the cancellation error, and a synthesize or cancel() ends a prepare still
// running with the cancellation error. Both are knobs, on by default: with the second off, only
// callers that joined a running prepare fail with the cancellation error once a synthesize
// starts, and the prepare itself carries on.

#include "foundation/task.h"
#include "platform/clock/playback_clock.h"
#include "speech/engine/tts_engine.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace lumavoce {

// An error only this engine raises; failureReason maps it to its reason.
struct ScriptedEngineFailure {
    SpeechFailureReason reason = SpeechFailureReason::synthesisRuntimeFailure;
    bool operator==(const ScriptedEngineFailure&) const = default;
};

class ScriptedTTSEngine final : public TTSEngine {
public:
    // One synthesis: after `delay` seconds, the audio or the error (a CancellationError scripts an
    // engine that reports cancellation by itself).
    struct Step {
        double delay = 0;
        std::variant<TTSAudioChunk, EngineError> outcome = TTSAudioChunk{};
    };

    ScriptedTTSEngine(PlaybackClock& clock, QString identifier = QStringLiteral("scripted.engine"));
    // Ends whatever still runs with the cancellation error.
    ~ScriptedTTSEngine() override;

    // TTSEngine.
    QString identifier() const override { return m_identifier; }
    QString displayName() const override { return displayNameValue; }
    QList<TTSVoice> availableVoices() const override { return voices; }
    std::optional<QString> defaultVoiceID() const override { return defaultVoice; }
    TTSEngineCapabilities capabilities() const override { return engineCapabilities; }
    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    SpeechFailureReason failureReason(const EngineError& error) const override;

    // Script.
    QString displayNameValue = QStringLiteral("Scripted Voice");
    QList<TTSVoice> voices;
    std::optional<QString> defaultVoice;
    TTSEngineCapabilities engineCapabilities{true, false};
    double prepareDelay = 0;
    // The error of the next prepares; none succeeds.
    std::optional<EngineError> prepareFailure;
    // When no step is queued: audio of `secondsPerCharacter` per UTF-16 unit (at least one
    // sample), at `defaultSampleRate`, after `defaultDelay`.
    double defaultDelay = 0;
    double secondsPerCharacter = 0.05;
    double defaultSampleRate = 24000;
    bool synthesizeEndsRunningPrepare = true;
    bool joinedPrepareFailsOnSynthesize = true;
    void enqueue(Step step) { m_steps.push_back(std::move(step)); }
    // A voice with its language, offered by this engine.
    void addVoice(const QString& id, const QString& language);

    // Observations.
    int prepareCalls = 0;
    int prepareRuns = 0;
    int synthesizeCalls = 0;
    int cancelCalls = 0;
    QList<TTSRequest> requests;
    bool isPrepared() const { return m_prepared; }

    // The audio the default script gives for `text`.
    TTSAudioChunk defaultAudio(const QString& text) const;

private:
    using PrepareTask = TaskHandle<Success, EngineError>;

    void endRunningPrepare();

    PlaybackClock& m_clock;
    QString m_identifier;
    bool m_prepared = false;
    PrepareTask m_prepareRun;
    std::vector<PrepareTask> m_joiners;
    CancellationToken m_synthesis;
    std::deque<Step> m_steps;
};

} // namespace lumavoce
