/*
 * Controls the reading of one book: loading, playing, pausing, stopping and moving to a segment. A
 * start picks the group of segments to synthesise, stops whatever ran before, publishes the new
 * position and hands a snapshot of the settings to a pipeline run. Stopping advances the
 * generation before it wakes or cancels anything, so work left from an earlier run finds itself
 * out of date. Position, duration and state go through setters that signal changes, and the
 * position has to be read before the output is stopped.
 */
#include "playback/continuous_player.h"

#include "playback/playback_rate.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

// The longest offset a segment can hold: 120 s of audio with 2 s of silence on each side.
constexpr double longestSegmentOffset = 124;

// Reports whether the value differed, so that a setter signals real changes and stays silent when
// the same value is set again.
template<class T>
bool assignIfChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ContinuousPlayer::ContinuousPlayer(TTSEngineRef engine, TTSEngineRef fallbackEngine,
                                   std::shared_ptr<PlaybackStartupCue> startupCue, PlayerServices services,
                                   QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_fallbackEngine(std::move(fallbackEngine))
    , m_services(std::move(services))
    , m_outputSchedule(m_services.audio)
    , m_pipeline(m_synthesisCache, m_services.clock)
    , m_startCue(std::move(startupCue), m_services.clock)
    , m_sleepTimer(m_services.clock)
{
    Q_ASSERT(m_engine);
    // The callback holds a weak reference, so it does not keep the power state alive. Once that
    // object is gone, the answer is that speculative work is not limited.
    std::weak_ptr<PowerState> power = m_services.power;
    limitsSpeculativeWork = [power] {
        auto state = power.lock();
        return state && state->limitsSpeculativeWork();
    };
    m_engineID = m_engine->identifier();
    m_engineDisplayName = m_engine->displayName();
    m_resolvedVoiceID = resolvedVoiceIDFor(std::nullopt);
    m_pipeline.isCurrentRun = [this](Generation::Ticket generation) { return m_generation.isCurrent(generation); };
    m_pipeline.sparedSegment = [this] { return sparedSegment(); };
    // Reads m_engine at the time of the call, so the pipeline sees an engine that a later load
    // brought in.
    m_pipeline.currentEngineID = [this] { return m_engine->identifier(); };
    m_startCue.stillWaiting = [this](Generation::Ticket generation) { return waitsForFirstAudio(generation); };
    m_startCue.holdsChime = [this] { return checkSleepTimer(); };
    m_sleepTimer.onDue = [this] { return checkSleepTimer(); };
    registerRemoteCommands();
    installSystemObservers();
}

ContinuousPlayer::~ContinuousPlayer()
{
    // Tasks see the player gone (their QPointer is null) once they resume; a new generation keeps
    // anything resumed during this destructor from acting.
    m_generation.advance();
    m_pipeline.cancelRun();
    m_ticker.cancel();
    m_routeRecoveryTask.cancel();
    m_sleepTimer.disarm();
    m_pipeline.dropOpeningPrefetch(std::nullopt);
    // Comes after the generation has advanced, so whatever was waiting on the output wakes up
    // already out of date.
    m_outputSchedule.resumeWaiter();
    // The engine's preparation and synthesis do not see the tasks' tokens: a run or prefetch
    // suspended in them would wait for audio nobody wants, holding the engine and its buffers.
    // Only this player synthesises with its engine, so ending the engine's work is safe.
    if (m_engine)
        m_engine->cancel();
}

// Observed setters.

#define LUMAVOCE_OBSERVED_SETTER(Setter, Type, field, signal)                                                          \
    void ContinuousPlayer::Setter(Type value)                                                                          \
    {                                                                                                                  \
        if (assignIfChanged(field, value))                                                                             \
            Q_EMIT signal();                                                                                           \
    }

// Each setter stores the value before it emits, so a slot that reads the property sees the new
// one. Slots connected directly run inside the setter, while the method that called it may still
// have other fields to update.
LUMAVOCE_OBSERVED_SETTER(setState, PlaybackState, m_state, stateChanged)
LUMAVOCE_OBSERVED_SETTER(setSegmentIndex, qint64, m_segmentIndex, segmentIndexChanged)
LUMAVOCE_OBSERVED_SETTER(setSegmentOffset, double, m_segmentOffset, segmentOffsetChanged)
LUMAVOCE_OBSERVED_SETTER(setElapsed, double, m_elapsed, elapsedChanged)
LUMAVOCE_OBSERVED_SETTER(setDuration, double, m_duration, durationChanged)
LUMAVOCE_OBSERVED_SETTER(setBufferedSeconds, double, m_bufferedSeconds, bufferedSecondsChanged)
LUMAVOCE_OBSERVED_SETTER(setErrorMessage, const std::optional<QString>&, m_errorMessage, errorMessageChanged)
LUMAVOCE_OBSERVED_SETTER(setUnderrunCount, qint64, m_underrunCount, underrunCountChanged)
LUMAVOCE_OBSERVED_SETTER(setFirstScheduledBufferLatency, std::optional<double>, m_firstScheduledBufferLatency,
                         firstScheduledBufferLatencyChanged)
LUMAVOCE_OBSERVED_SETTER(setEngineID, const QString&, m_engineID, engineIDChanged)
LUMAVOCE_OBSERVED_SETTER(setEngineDisplayName, const QString&, m_engineDisplayName, engineDisplayNameChanged)
LUMAVOCE_OBSERVED_SETTER(setRateValue, float, m_rate, rateChanged)
LUMAVOCE_OBSERVED_SETTER(setVoiceID, const std::optional<QString>&, m_voiceID, voiceIDChanged)
LUMAVOCE_OBSERVED_SETTER(setResolvedVoiceID, const std::optional<QString>&, m_resolvedVoiceID, resolvedVoiceIDChanged)
LUMAVOCE_OBSERVED_SETTER(setFallbackNotice, const std::optional<QString>&, m_fallbackNotice, fallbackNoticeChanged)
LUMAVOCE_OBSERVED_SETTER(setLastSpeechFailure, const std::optional<SpeechFailureRecord>&, m_lastSpeechFailure,
                         lastSpeechFailureChanged)
LUMAVOCE_OBSERVED_SETTER(setSleepTimerOption, SleepTimerOption, m_sleepTimerOption, sleepTimerOptionChanged)
LUMAVOCE_OBSERVED_SETTER(setSleepTimerRemaining, std::optional<double>, m_sleepTimerRemaining,
                         sleepTimerRemainingChanged)
LUMAVOCE_OBSERVED_SETTER(setChapterStartSegmentIndicesValue, const QList<qint64>&, m_chapterStartSegmentIndices,
                         chapterStartSegmentIndicesChanged)
LUMAVOCE_OBSERVED_SETTER(setPlan, const std::optional<ReadingPlan>&, m_plan, planChanged)

#undef LUMAVOCE_OBSERVED_SETTER

double ContinuousPlayer::elapsedAt(qint64 index, double offset) const
{
    return m_durationTimeline.elapsedSeconds(index, offset);
}

// The key covers engine, resolved voice and rate as well as the segments, so a change to one of
// these does not find audio made with the old setting. A plan must be loaded, because m_plan is
// dereferenced unchecked.
SynthesisCacheKey ContinuousPlayer::cacheKey(SegmentIndexRange range) const
{
    return synthesisCacheKey(m_plan->segments, range, m_engine->identifier(), m_resolvedVoiceID, m_rate);
}

// Goes further than stopPipeline: it keeps no opening prefetch and also pauses the audio engine.
// The start method calls stopPipeline directly, as output may be wanted again at once.
void ContinuousPlayer::haltOutput(bool clearSynthesisCache)
{
    stopPipeline(clearSynthesisCache, std::nullopt);
    m_startCue.stop();
    m_services.audio->pauseEngine();
}

// Lifecycle.

void ContinuousPlayer::load(BookToRead book)
{
    m_resumeAfterSystemWake = false;
    cancelSleepTimer();
    // Must run before m_engine is replaced below, so that the cancellation reaches the engine
    // which is doing the old book's work.
    haltOutput(true);

    if (!book.fallbackEngine) {
        m_fallbackEngine.reset();
        setFallbackNotice(std::nullopt);
    } else {
        m_fallbackEngine = std::move(book.fallbackEngine);
    }
    // Read before book.engine is moved from. A load without an engine clears the reason, even if
    // the book carries one.
    m_unreadableReason = book.engine ? book.unreadableReason : std::nullopt;
    if (book.engine) {
        m_engine = std::move(book.engine);
        setEngineID(m_engine->identifier());
        setEngineDisplayName(m_engine->displayName());
        setFallbackNotice(std::nullopt);
    }
    // Comes last because a new engine clears the notice above; set any earlier, the book's own
    // notice would be lost.
    if (book.fallbackNotice)
        setFallbackNotice(book.fallbackNotice);

    // Compared while m_plan still holds the previous book. Loading the same document again keeps
    // its metadata.
    if (!m_plan || m_plan->documentID != book.plan.documentID)
        m_nowPlayingMetadata = PlayerNowPlayingMetadata{};
    m_pipeline.continuationRendering().clear();
    const qint64 count = book.plan.segments.size();
    setPlan(std::move(book.plan));

    // Compared without sign, so a negative index falls outside too.
    m_restartSegmentIndex = quint64(book.readingStartIndex) < quint64(count) ? book.readingStartIndex : 0;
    setChapterStartSegmentIndicesValue(count > 0 ? QList<qint64>{0} : QList<qint64>{});

    // The rate has to be in place before the timeline is built, since the timeline takes m_rate.
    setRateValue(snappedPlaybackRate(book.rate));
    setVoiceID(book.voiceID);
    setResolvedVoiceID(resolvedVoiceIDFor(book.voiceID));
    m_durationTimeline = SpeechDurationTimeline(m_plan->segments, timelineLanguage(), m_rate);

    // A start index of 50 in a plan of 10 segments becomes 9. An empty plan is handled apart,
    // because its upper bound of -1 would lie below the lower one.
    setSegmentIndex(count > 0 ? std::clamp<qint64>(book.startIndex, 0, count - 1) : 0);
    setSegmentOffset(std::isfinite(book.startOffset) ? std::clamp(book.startOffset, 0.0, longestSegmentOffset) : 0.0);
    // The timeline is told of the starting offset before the total and elapsed times are read from
    // it, so both take it into account.
    m_durationTimeline.raiseDuration(m_segmentIndex, m_segmentOffset);
    setDuration(m_durationTimeline.totalDuration());
    setElapsed(elapsedAt(m_segmentIndex, m_segmentOffset));

    // Overrides the start position set above: the last segment at its full duration, with elapsed
    // equal to the total. The completed state is what later makes play begin at the restart index.
    if (book.isFinished) {
        if (m_durationTimeline.count() > 0) {
            setSegmentIndex(m_durationTimeline.count() - 1);
            setSegmentOffset(m_durationTimeline.durations.back());
            setElapsed(m_duration);
        }
        setState(PlaybackState::completed);
    } else {
        setState(PlaybackState::idle);
    }

    setErrorMessage(std::nullopt);
    setLastSpeechFailure(std::nullopt);
    setFirstScheduledBufferLatency(std::nullopt);
    setUnderrunCount(0);
    publishNowPlaying();
    // A finished book would start elsewhere than its current position, so nothing is prepared for
    // it here.
    if (!book.isFinished)
        startOpeningPrefetch();
}

void ContinuousPlayer::unloadDocument()
{
    // Stops while the plan and timeline are still there, because stopping updates and reports the
    // position. The stopped state it leaves is replaced by idle below.
    stop();

    setPlan(std::nullopt);
    m_pipeline.continuationRendering().clear();
    m_durationTimeline = SpeechDurationTimeline();
    m_nowPlayingMetadata = PlayerNowPlayingMetadata{};
    setChapterStartSegmentIndicesValue({});
    m_restartSegmentIndex = 0;
    setSegmentIndex(0);
    setSegmentOffset(0);
    setElapsed(0);
    setDuration(0);
    setState(PlaybackState::idle);
    publishNowPlaying();
}

void ContinuousPlayer::play()
{
    if (m_systemIsSleeping || isActive() || !m_plan || m_plan->segments.isEmpty())
        return;
    setErrorMessage(std::nullopt);
    // The branch that carries on in place relies on this flag. The other path goes through start,
    // where stopPipeline clears it and it is then set again.
    m_wantsPlayback = true;

    if (m_state == PlaybackState::paused && !m_outputSchedule.queued().isEmpty()) {
        // Audio is still queued: carry on in place.
        if (!m_outputSchedule.activate()) {
            reportFailure(SpeechFailureStage::audioActivation, SpeechFailureReason::audioOutputUnavailable,
                          m_segmentIndex);
            return;
        }
        // If the output is not ready yet, the state stays paused and the wish to play remains
        // recorded in m_wantsPlayback.
        if (m_outputSchedule.isReady()) {
            m_services.audio->play();
            setState(PlaybackState::playing);
            publishNowPlaying();
        }
        return;
    }
    if (m_state == PlaybackState::completed) {
        setSegmentIndex(m_restartSegmentIndex);
        setSegmentOffset(0);
    }
    // Asks for the grouping of the cached audio to be kept, so that an offset inside a continued
    // sentence can still be used.
    start(m_segmentIndex, m_segmentOffset, {.play = true, .preservingContinuationContext = true});
}

void ContinuousPlayer::pause()
{
    // Cleared even when nothing is active, so a pause during system sleep also cancels the resume
    // planned for waking.
    m_resumeAfterSystemWake = false;
    if (!isActive())
        return;
    // The position is taken and the current segment's audio retained before the output halts. The
    // cache is then kept, which lets a later play reuse that audio.
    updatePosition();
    notifyPosition();
    retainCachedAudioForCurrentSegment();
    haltOutput(false);
    setState(PlaybackState::paused);
    publishNowPlaying();
}

// Unlike pause, this acts in any state, cancels the sleep timer and empties the synthesis cache.
void ContinuousPlayer::stop()
{
    m_resumeAfterSystemWake = false;
    updatePosition();
    notifyPosition();
    cancelSleepTimer();
    haltOutput(true);
    setState(PlaybackState::stopped);
    publishNowPlaying();
}

void ContinuousPlayer::stopPipeline(bool clearSynthesisCache, const std::optional<QUuid>& keepPrefetch)
{
    m_routeRecoveryTask.cancel();
    m_routeRecoveryTask = {};
    m_startCue.stop();

    // Recorded now because the steps below cancel the run and stop the schedule that these checks
    // look at. The surviving prefetch is likewise identified before dropOpeningPrefetch can change
    // it.
    const bool wasRunning = m_pipeline.hasRun() || !m_outputSchedule.queued().isEmpty() || m_pipeline.isSynthesizing();
    const std::optional<OpeningPrefetch>& opening = m_pipeline.openingPrefetch();
    const bool prefetchSurvives = keepPrefetch && opening && opening->id == *keepPrefetch;
    // Must come before the waiter is resumed: a run woken while its generation was still current
    // could go on scheduling audio.
    m_generation.advance();
    m_outputSchedule.resumeWaiter();
    m_pipeline.cancelRun();
    m_ticker.cancel();
    m_ticker = {};
    m_pipeline.dropOpeningPrefetch(keepPrefetch);
    if (clearSynthesisCache)
        m_synthesisCache.clear();
    // A surviving prefetch's synthesis is left to finish.
    if (!(prefetchSurvives && !wasRunning))
        m_engine->cancel();
    m_outputSchedule.stop();
    setBufferedSeconds(0);
    m_wantsPlayback = false;
    m_pipeline.setSynthesizing(false);
}

void ContinuousPlayer::start(qint64 index, double offset, StartOptions options)
{
    if (!m_plan || index < 0 || index >= m_plan->segments.size())
        return;
    const qint64 count = m_plan->segments.size();

    // Refreshed for the new start first, since the limit below reads the chapter stop index. With
    // a stop at 40, a start at 38 may group 38 and 39 but not 40.
    refreshEndOfChapterStopIndex(index);
    qint64 limit = count;
    if (const auto stop = m_sleepTimer.chapterStopIndex();
        m_sleepTimerOption == SleepTimerOption::endOfChapter && stop && *stop < count)
        limit = *stop;
    // A stop index at or before the start still lets the start segment itself be grouped.
    limit = std::max(limit, index + 1);

    ContinuationSynthesis::Group group = ContinuationSynthesis::group(m_plan->segments, index, limit);
    // Prefers the grouping that cached audio was made with, as a fresh one could have other bounds
    // and so another cache key. There is no point in this when the cache is about to be cleared.
    if (options.preservingContinuationContext && !options.clearSynthesisCache) {
        if (auto rendered = cachedContinuationGroup(index, limit))
            group = std::move(*rendered);
    }
    const SynthesisCacheKey key = cacheKey(group);

    // An offset counts seconds into a segment's piece of audio, and that piece depends on the
    // group it was cut from. If segment 7 was rendered in the range 6 to 9 and the group now
    // begins at 7, the old offset no longer fits, so the segment starts from 0. A continuing
    // segment with no recorded rendering also starts from 0.
    if (offset > 0) {
        const QHash<qint64, SegmentIndexRange>& rendering = m_pipeline.continuationRendering();
        const auto rendered = rendering.constFind(index);
        if (rendered != rendering.constEnd()) {
            if (*rendered != group.range)
                offset = 0;
        } else if (m_plan->segments[index].continuesSentence()) {
            offset = 0;
        }
    }

    // Copied before stopPipeline runs. Both key and text must match the group chosen above,
    // otherwise the prefetch is dropped with the rest.
    std::optional<OpeningPrefetch> prefetch;
    if (const std::optional<OpeningPrefetch>& opening = m_pipeline.openingPrefetch();
        !options.clearSynthesisCache && opening && opening->key == key && opening->text == group.text)
        prefetch = opening;

    stopPipeline(options.clearSynthesisCache, prefetch ? std::optional<QUuid>(prefetch->id) : std::nullopt);

    setSegmentIndex(index);
    setSegmentOffset(std::max(offset, 0.0));
    setElapsed(elapsedAt(index, m_segmentOffset));
    m_wantsPlayback = options.play;
    // A move before anything was played (a contents jump, a seek, a rate change) leaves the book
    // ready to listen: "Paused" would say that something had been playing.
    setState(options.play                         ? PlaybackState::preparing
                 : m_state == PlaybackState::idle ? PlaybackState::idle
                                                  : PlaybackState::paused);
    setErrorMessage(std::nullopt);
    setFirstScheduledBufferLatency(std::nullopt);
    notifyPosition();
    publishNowPlaying();

    // A move without playing ends here, with the position published and no synthesis started.
    if (!options.play)
        return;
    m_startedAt = m_services.clock->continuousNow();
    // The run carries its own copy of the plan, voice and rate, so later changes to the player do
    // not alter it midway. Its generation is read after stopPipeline has advanced the counter; a
    // ticket taken earlier would already be out of date.
    PipelineRun run;
    run.generation = m_generation.current();
    run.startIndex = index;
    run.continuingCueWait = std::move(options.continuingCueWait);
    run.prefetch = std::move(prefetch);
    run.engine = m_engine;
    run.voiceID = m_resolvedVoiceID;
    run.rate = m_rate;
    run.groupingLimit = limit;
    run.plan = *m_plan;
    run.group = std::move(group);
    run.offset = m_segmentOffset;
    // Becomes null when the player is destroyed, so the coroutine can notice this after a
    // suspension, which a plain this pointer would not allow.
    QPointer<ContinuousPlayer> self(this);
    m_pipeline.startRun(
        [self, run = std::move(run)](CancellationToken token) mutable -> QCoro::Task<Status<CancellationError>> {
            auto body = runPipeline(self, std::move(run), std::move(token));
            co_return co_await std::move(body);
        });
}

// Puts the position at the full duration of the last segment and elapsed at m_duration, as load
// does for a finished book. With an empty timeline the index and offset stay as they are, since
// there is no last duration to read.
void ContinuousPlayer::keepCompletedPositionAtEnd()
{
    if (m_durationTimeline.count() > 0) {
        setSegmentIndex(m_durationTimeline.count() - 1);
        setSegmentOffset(m_durationTimeline.durations.back());
    }
    setElapsed(m_duration);
}

} // namespace lumavoce
