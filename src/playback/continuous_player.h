#pragma once

// ContinuousPlayer: reads one loaded reading plan aloud, segment after segment, from a position
// held to a fraction of a second. The one owner of playback: the library store creates it once,
// binds its callbacks, loads books and calls its commands; views observe its properties.
//
// Threads: a QObject of the GUI thread; every member runs there, and so do its tasks, which hold
// the player by QPointer and check, after every await, their cancellation and then the
// generation they were started with. System callbacks only post to the GUI thread.
// Commands never fail towards their caller: invalid input is ignored or clamped, and playback
// failures show in lastSpeechFailure, errorMessage and fallbackNotice.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "planning/model/reading_plan.h"
#include "playback/book_to_read.h"
#include "playback/continuation_synthesis.h"
#include "playback/output_schedule.h"
#include "playback/playback_state.h"
#include "playback/player_records.h"
#include "playback/player_services.h"
#include "playback/sleep_timer.h"
#include "playback/start_cue.h"
#include "playback/speech_duration_timeline.h"
#include "playback/speech_failure.h"
#include "playback/startup_cue_timing.h"
#include "playback/synthesis_cache.h"
#include "playback/synthesis_cache_key.h"
#include "playback/synthesis_pipeline.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/tts_engine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lumavoce {

class ContinuousPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(lumavoce::PlaybackState state READ state NOTIFY stateChanged)
    Q_PROPERTY(qint64 segmentIndex READ segmentIndex NOTIFY segmentIndexChanged)
    Q_PROPERTY(double segmentOffset READ segmentOffset NOTIFY segmentOffsetChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double bufferedSeconds READ bufferedSeconds NOTIFY bufferedSecondsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(qint64 underrunCount READ underrunCount NOTIFY underrunCountChanged)
    Q_PROPERTY(std::optional<double> firstScheduledBufferLatency READ firstScheduledBufferLatency NOTIFY
                   firstScheduledBufferLatencyChanged)
    Q_PROPERTY(QString engineID READ engineID NOTIFY engineIDChanged)
    Q_PROPERTY(QString engineDisplayName READ engineDisplayName NOTIFY engineDisplayNameChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(std::optional<QString> voiceID READ voiceID NOTIFY voiceIDChanged)
    Q_PROPERTY(std::optional<QString> resolvedVoiceID READ resolvedVoiceID NOTIFY resolvedVoiceIDChanged)
    Q_PROPERTY(std::optional<QString> fallbackNotice READ fallbackNotice NOTIFY fallbackNoticeChanged)
    Q_PROPERTY(std::optional<lumavoce::SpeechFailureRecord> lastSpeechFailure READ lastSpeechFailure NOTIFY
                   lastSpeechFailureChanged)
    Q_PROPERTY(lumavoce::SleepTimerOption sleepTimerOption READ sleepTimerOption NOTIFY sleepTimerOptionChanged)
    Q_PROPERTY(std::optional<double> sleepTimerRemaining READ sleepTimerRemaining NOTIFY sleepTimerRemainingChanged)
    Q_PROPERTY(QList<qint64> chapterStartSegmentIndices READ chapterStartSegmentIndices NOTIFY
                   chapterStartSegmentIndicesChanged)
    Q_PROPERTY(std::optional<lumavoce::ReadingPlan> plan READ plan NOTIFY planChanged)

public:
    // Why a piece of audio could not be queued for output.
    using ScheduleError = OutputSchedule::ScheduleError;

    // Hands a run's one-shot continuation to the player's buffer waiter.
    using BufferWaiterRegistrar = std::function<void(std::function<void()>)>;

    // The engines are shared with the library store; `fallbackEngine` may be null. Nothing is
    // synthesised and the audio output is not opened here.
    ContinuousPlayer(TTSEngineRef engine, TTSEngineRef fallbackEngine, std::shared_ptr<PlaybackStartupCue> startupCue,
                     PlayerServices services, QObject* parent = nullptr);
    ~ContinuousPlayer() override;

    // Observed state.
    PlaybackState state() const { return m_state; }
    qint64 segmentIndex() const { return m_segmentIndex; }
    double segmentOffset() const { return m_segmentOffset; }
    double elapsed() const { return m_elapsed; }
    double duration() const { return m_duration; }
    double bufferedSeconds() const { return m_bufferedSeconds; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    qint64 underrunCount() const { return m_underrunCount; }
    std::optional<double> firstScheduledBufferLatency() const { return m_firstScheduledBufferLatency; }
    const QString& engineID() const { return m_engineID; }
    const QString& engineDisplayName() const { return m_engineDisplayName; }
    float rate() const { return m_rate; }
    const std::optional<QString>& voiceID() const { return m_voiceID; }
    const std::optional<QString>& resolvedVoiceID() const { return m_resolvedVoiceID; }
    const std::optional<QString>& fallbackNotice() const { return m_fallbackNotice; }
    const std::optional<SpeechFailureRecord>& lastSpeechFailure() const { return m_lastSpeechFailure; }
    SleepTimerOption sleepTimerOption() const { return m_sleepTimerOption; }
    std::optional<double> sleepTimerRemaining() const { return m_sleepTimerRemaining; }
    const QList<qint64>& chapterStartSegmentIndices() const { return m_chapterStartSegmentIndices; }
    const std::optional<ReadingPlan>& plan() const { return m_plan; }

    // Callbacks bound by the library store.
    std::function<void(qint64 segmentIndex, double segmentOffset)> onPosition;
    std::function<void()> onBookCompleted;
    std::function<void()> onNonScreenPlayback;
    std::function<bool()> allowsNonScreenPlayback = [] { return true; };
    // True in low-power mode or when the machine runs hot; by default asks the power service.
    std::function<bool()> limitsSpeculativeWork;

    // Lifecycle commands.
    void load(BookToRead book);
    void unloadDocument();
    void play();
    void pause();
    void stop();
    // How a (re)start treats what the previous run left behind.
    struct StartOptions {
        // Start the pipeline; otherwise only move the position.
        bool play = false;
        // Drop all cached audio (and with it a matching opening prefetch).
        bool clearSynthesisCache = false;
        // Keep reading the continuation group already rendered around `index` when it is cached.
        bool preservingContinuationContext = false;
        // The start-cue episode of a start that is still waiting for its first audio.
        std::optional<StartupCueEpisode> continuingCueWait = std::nullopt;
    };
    // The one way playback (re)starts, at segment `index` and `offset` seconds into it.
    void start(qint64 index, double offset, StartOptions options);
    // Tears down synthesis and output; keeps the opening prefetch whose id is `keepPrefetch`.
    void stopPipeline(bool clearSynthesisCache, const std::optional<QUuid>& keepPrefetch);
    bool isActive() const { return lumavoce::isActive(m_state); }

    // Sleep timer: stops reading after a time or at the end of the chapter.
    void setSleepTimer(SleepTimerOption option);
    // True when the timer has just fired and paused playback (or cleared the wish to play).
    bool checkSleepTimer();
    const SleepTimer& sleepTimer() const { return m_sleepTimer; }

    // Position, rate and navigation.
    // Brings the segment index, offset, elapsed time and buffered seconds up to date from the
    // audio actually rendered.
    void updatePosition();
    void notifyPosition();
    void setRate(float rate);
    void seekToElapsed(double seconds);

    // The system's media controls (queued by the remote command source).
    void remotePlay();
    void remotePause();
    void remoteTogglePlayPause();
    void remoteStop();
    void remoteSkip(double seconds);
    void remoteChangePosition(double seconds);
    void jumpToSegment(qint64 index);
    void selectVoice(const QString& voiceID);
    std::optional<ReadingSegment> currentSegment() const;
    double currentSegmentDuration() const;
    void setChapterStartSegmentIndices(const QList<qint64>& indices);
    void refreshEndOfChapterStopIndex(qint64 index);
    std::optional<QString> resolvedVoiceIDFor(const std::optional<QString>& voiceID) const;
    std::optional<QString> timelineLanguage() const;
    void rebuildDurationTimeline();

    // Plain state, readable for diagnostics and tests.
    const TTSEngineRef& engine() const { return m_engine; }
    const TTSEngineRef& fallbackEngine() const { return m_fallbackEngine; }
    bool wantsPlayback() const { return m_wantsPlayback; }
    bool resumeAfterSystemWake() const { return m_resumeAfterSystemWake; }
    // The library store drops the wish to resume after wake before it pauses or reloads a book.
    void clearResumeAfterSystemWake() { m_resumeAfterSystemWake = false; }
    bool systemIsSleeping() const { return m_systemIsSleeping; }
    qint64 restartSegmentIndex() const { return m_restartSegmentIndex; }
    const SpeechDurationTimeline& durationTimeline() const { return m_durationTimeline; }
    const PlayerNowPlayingMetadata& nowPlayingMetadata() const { return m_nowPlayingMetadata; }
    void setNowPlayingMetadata(PlayerNowPlayingMetadata metadata) { m_nowPlayingMetadata = std::move(metadata); }
    // Writes the system's now-playing information from the metadata, position, rate and state.
    void publishNowPlaying();
    const OutputSchedule& outputSchedule() const { return m_outputSchedule; }
    const SynthesisPipeline& pipeline() const { return m_pipeline; }
    const SynthesisCache& synthesisCache() const { return m_synthesisCache; }
    Generation::Ticket generation() const { return m_generation.current(); }
    const PlayerServices& services() const { return m_services; }
    const StartCue& startCue() const { return m_startCue; }

Q_SIGNALS:
    void stateChanged();
    void segmentIndexChanged();
    void segmentOffsetChanged();
    void elapsedChanged();
    void durationChanged();
    void bufferedSecondsChanged();
    void errorMessageChanged();
    void underrunCountChanged();
    void firstScheduledBufferLatencyChanged();
    void engineIDChanged();
    void engineDisplayNameChanged();
    void rateChanged();
    void voiceIDChanged();
    void resolvedVoiceIDChanged();
    void fallbackNoticeChanged();
    void lastSpeechFailureChanged();
    void sleepTimerOptionChanged();
    void sleepTimerRemainingChanged();
    void chapterStartSegmentIndicesChanged();
    void planChanged();

protected:
    // Setters of the observed fields: store and notify only on a real change.
    void setState(PlaybackState value);
    void setSegmentIndex(qint64 value);
    void setSegmentOffset(double value);
    void setElapsed(double value);
    void setDuration(double value);
    void setBufferedSeconds(double value);
    void setErrorMessage(const std::optional<QString>& value);
    void setUnderrunCount(qint64 value);
    void setFirstScheduledBufferLatency(std::optional<double> value);
    void setEngineID(const QString& value);
    void setEngineDisplayName(const QString& value);
    void setRateValue(float value);
    void setVoiceID(const std::optional<QString>& value);
    void setResolvedVoiceID(const std::optional<QString>& value);
    void setFallbackNotice(const std::optional<QString>& value);
    void setLastSpeechFailure(const std::optional<SpeechFailureRecord>& value);
    void setSleepTimerOption(SleepTimerOption value);
    void setSleepTimerRemaining(std::optional<double> value);
    void setChapterStartSegmentIndicesValue(const QList<qint64>& value);
    void setPlan(const std::optional<ReadingPlan>& value);

    // The timeline time of `offset` into segment `index`, at most the duration.
    double elapsedAt(qint64 index, double offset) const;
    qint64 segmentCount() const { return m_plan ? m_plan->segments.size() : 0; }
    SynthesisCacheKey cacheKey(const ContinuationSynthesis::Group& group) const { return cacheKey(group.range); }

    // Audio output and position tracking.
    OutputSchedule& outputSchedule() { return m_outputSchedule; }
    // Queues 24000 Hz samples of segment `index`, starting `offset` seconds into it, for the run of
    // `generation`: noAudio for an empty or oversized chunk, or the output's refusal. On failure
    // nothing is queued.
    Status<ScheduleError> scheduleChunk(const QList<float>& samples, qint64 index, Generation::Ticket generation,
                                        double offset);
    // The output has played the buffer of segment `index` of the run of `generation`.
    void handleBufferCompletion(qint64 index, Generation::Ticket generation);
    void pauseAtChapterEnd(qint64 index);
    void startTicker(Generation::Ticket generation);
    // The pipeline's one-slot wait for the buffer to drain: `resume` runs at once when the run is
    // stale or cancelled, else when the buffer falls to the resume threshold or the pipeline stops.
    void registerBufferWaiter(std::function<void()> resume, Generation::Ticket generation,
                              const CancellationToken& token);
    // Synthesis cache.
    SynthesisCache& synthesisCache() { return m_synthesisCache; }
    // The segment whose cached audio is evicted last: the current one.
    std::optional<SparedSegment> sparedSegment() const;
    // Keeps only the audio of the current position (its rendered group's, when it has one).
    void retainCachedAudioForCurrentSegment();
    // The rendered group around `index` (not at its first member) whose audio is still cached.
    std::optional<ContinuationSynthesis::Group> cachedContinuationGroup(qint64 index, qint64 limit);
    // The key of the group over `range` of the loaded plan.
    SynthesisCacheKey cacheKey(SegmentIndexRange range) const;

    // Synthesis pipeline.
    SynthesisPipeline& pipeline() { return m_pipeline; }
    // Opening prefetch.
    void startOpeningPrefetch();
    // Start cue: the engine and voice a start is timed for, and whether the start of the run of
    // `generation` still waits for its first audio.
    StartupCueTiming::Key cueVoice() const { return {m_engineID, m_resolvedVoiceID}; }
    bool waitsForFirstAudio(Generation::Ticket generation) const;
    // Sleep timer.
    void cancelSleepTimer();
    // System sleep and wake.
    void handleSystemWillSleep();
    void handleSystemDidWake();
    // Failures.
    void reportFailure(SpeechFailureStage stage, SpeechFailureReason reason, qint64 segmentIndex);
    SpeechFailureRecord makeFailureRecord(SpeechFailureStage stage, SpeechFailureReason reason,
                                          qint64 segmentIndex) const;
    // Carries on reading with `engine` from the start of the current segment.
    void switchToFallbackEngine(TTSEngineRef engine, const std::optional<QString>& notice);
    // Remote commands and system observers, installed at construction.
    void registerRemoteCommands();
    void installSystemObservers();
    void beginRouteRecovery();
    // The synthesis pipeline of one run; ends without touching anything once the player is gone.
    static QCoro::Task<Status<CancellationError>> runPipeline(QPointer<ContinuousPlayer> player, PipelineRun run,
                                                              CancellationToken token);
    // Audio of the run's opening that waits for more before anything is scheduled.
    struct PendingOpeningAudio {
        QList<float> samples;
        qint64 index = 0;
        double offset = 0;
    };
    // An error that is neither a cancellation nor a classified pipeline failure.
    struct UnclassifiedFailure { };
    using RunEnding = std::variant<CancellationError, PipelineFailure, UnclassifiedFailure>;
    enum class RunCheck { proceed, cancelled, stale };
    static RunCheck checkRun(const QPointer<ContinuousPlayer>& player, const PipelineRun& run,
                             const CancellationToken& token);
    // The run itself: none when it ended normally or silently (stale generation, player gone).
    QCoro::Task<std::optional<RunEnding>> pipelineBody(QPointer<ContinuousPlayer> self, PipelineRun run,
                                                       CancellationToken token);
    // A run ended on a cancellation or a failure: pause in place, or report.
    void endRun(const RunEnding& ending, const PipelineRun& run);

    // Engines and services.
    TTSEngineRef m_engine;
    TTSEngineRef m_fallbackEngine;
    PlayerServices m_services;

    // Pipeline and output.
    TaskHandle<Success, CancellationError> m_ticker;
    Generation m_generation;
    OutputSchedule m_outputSchedule;
    SpeechDurationTimeline m_durationTimeline;
    PlayerNowPlayingMetadata m_nowPlayingMetadata;
    bool m_wantsPlayback = false;
    bool m_resumeAfterSystemWake = false;
    bool m_systemIsSleeping = false;
    TaskHandle<Success, CancellationError> m_routeRecoveryTask;
    std::optional<double> m_startedAt;
    SynthesisCache m_synthesisCache;
    SynthesisPipeline m_pipeline;
    StartCue m_startCue;
    SleepTimer m_sleepTimer;
    qint64 m_restartSegmentIndex = 0;

private:
    // The timeline time of `offset` into `index`, not capped at the duration.
    double uncappedElapsedAt(qint64 index, double offset) const;
    // Stops whatever the pipeline, cue and output do, leaving the state to the caller.
    void haltOutput(bool clearSynthesisCache);
    // After the timeline changed on a finished book: the position stays at its very end.
    void keepCompletedPositionAtEnd();

    PlaybackState m_state = PlaybackState::idle;
    qint64 m_segmentIndex = 0;
    double m_segmentOffset = 0;
    double m_elapsed = 0;
    double m_duration = 0;
    double m_bufferedSeconds = 0;
    std::optional<QString> m_errorMessage;
    qint64 m_underrunCount = 0;
    std::optional<double> m_firstScheduledBufferLatency;
    QString m_engineID;
    QString m_engineDisplayName;
    float m_rate = 1.0f;
    std::optional<QString> m_voiceID;
    std::optional<QString> m_resolvedVoiceID;
    std::optional<QString> m_fallbackNotice;
    // BookToRead::unreadableReason of the loaded engine.
    std::optional<QString> m_unreadableReason;
    std::optional<SpeechFailureRecord> m_lastSpeechFailure;
    SleepTimerOption m_sleepTimerOption = SleepTimerOption::off;
    std::optional<double> m_sleepTimerRemaining;
    QList<qint64> m_chapterStartSegmentIndices;
    std::optional<ReadingPlan> m_plan;
};

} // namespace lumavoce
