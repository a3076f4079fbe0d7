// The player's audio side: pieces scheduled back to back on the output, their completions, and
// the position read from what the listener hears.

#include "foundation/thread_context.h"
#include "playback/continuous_player.h"

#include <algorithm>
#include <limits>

namespace lumavoce {

namespace {

constexpr double framesPerSecond = audioOutputSampleRate;
// A buffer scheduled into a running node with nothing queued starts this far after the frame
// being rendered (about 21 ms), never in the past.
constexpr qint64 schedulingLeadFrames = 512;
// In low-power mode or when hot, the pipeline resumes only when this little is buffered.
constexpr double limitedResumeThreshold = 8;
constexpr double tickerPeriod = 0.25;

} // namespace

Status<AudioOutputError> ContinuousPlayer::activateAudioOutput()
{
    // The output takes the player's format as it is: nothing to attach or connect first.
    m_hardwareReady = true;
    if (!m_services.audio->isRunning())
        return m_services.audio->start();
    return success();
}

Status<ContinuousPlayer::ScheduleError> ContinuousPlayer::scheduleChunk(const QList<float>& samples, qint64 index,
                                                                        Generation::Ticket generation, double offset)
{
    const qint64 count = samples.size();
    if (count < 1 || count > qint64(std::numeric_limits<quint32>::max()))
        return fail(ScheduleError(SpeechError::noAudio));

    qint64 start = m_nextFrame;
    if (m_hardwareReady && m_queued.isEmpty() && m_services.audio->isPlaying()) {
        if (const auto rendered = m_services.audio->playedFrame())
            start = std::max(start, *rendered + schedulingLeadFrames);
    }

    // The completion arrives on any thread: it only carries the index and the run's generation to
    // the GUI thread, where the player is looked at.
    auto self = std::make_shared<const QPointer<ContinuousPlayer>>(this);
    QObject* context = detail::currentThreadContext();
    auto onPlayedBack = [self, context, index, generation] {
        detail::postTo(context, [self, index, generation] {
            if (ContinuousPlayer* player = self->data())
                player->handleBufferCompletion(index, generation);
        });
    };
    if (auto scheduled = m_services.audio->schedule(start, samples, std::move(onPlayedBack)); !scheduled)
        return fail(ScheduleError(scheduled.error()));

    m_queued.append(QueuedSegment{index, start, count, offset});
    m_nextFrame = start + count;
    updatePosition();
    return success();
}

double ContinuousPlayer::uncappedElapsedAt(qint64 index, double offset) const
{
    const qint64 end = std::clamp<qint64>(index, 0, m_durationTimeline.count());
    double before = 0;
    for (qint64 i = 0; i < end; ++i)
        before += m_durationTimeline.durations[i];
    return before + offset;
}

void ContinuousPlayer::handleBufferCompletion(qint64 index, Generation::Ticket generation)
{
    if (!m_generation.isCurrent(generation) || !m_plan)
        return;
    if (m_hardwareReady && !m_services.audio->isRunning() && m_wantsPlayback) {
        // The output stopped under the player: a device change or a reconfiguration.
        beginRouteRecovery();
        return;
    }
    m_queued.removeIf([index](const QueuedSegment& record) { return record.index <= index; });

    if (!m_queued.isEmpty()) {
        setSegmentIndex(m_queued.front().index);
        setSegmentOffset(m_queued.front().offset);
    } else if (index + 1 == m_plan->segments.size()) {
        setSegmentIndex(index);
        setSegmentOffset(m_durationTimeline.segmentDuration(index));
        setElapsed(m_duration);
        cancelSleepTimer();
        stopPipeline(true, std::nullopt);
        m_startCue.stop();
        m_services.audio->pauseEngine();
        setState(PlaybackState::completed);
        setBufferedSeconds(0);
        m_ticker.cancel();
        m_ticker = {};
        notifyPosition();
        publishNowPlaying();
        if (onBookCompleted)
            onBookCompleted();
        return;
    } else if (m_sleepTimerOption == SleepTimerOption::endOfChapter && m_sleepTimer.chapterStopIndex() == index + 1) {
        pauseAtChapterEnd(index + 1);
        return;
    } else {
        // The output ran dry before the next segment was scheduled.
        setSegmentIndex(index + 1);
        setSegmentOffset(0);
        if (m_wantsPlayback) {
            setUnderrunCount(m_underrunCount + 1);
            setState(PlaybackState::preparing);
            m_startCue.begin(m_generation.current(), cueVoice(), std::nullopt, std::nullopt);
        }
    }
    setElapsed(uncappedElapsedAt(m_segmentIndex, m_segmentOffset));
    notifyPosition();
    publishNowPlaying();
}

void ContinuousPlayer::pauseAtChapterEnd(qint64 index)
{
    if (!m_plan || index < 0 || index >= m_plan->segments.size())
        return;
    setSegmentIndex(index);
    setSegmentOffset(0);
    setElapsed(uncappedElapsedAt(index, 0));
    cancelSleepTimer();
    stopPipeline(true, std::nullopt);
    m_startCue.stop();
    m_services.audio->pauseEngine();
    setState(PlaybackState::paused);
    setBufferedSeconds(0);
    notifyPosition();
    publishNowPlaying();
}

void ContinuousPlayer::updatePosition()
{
    if (!m_plan || m_plan->segments.isEmpty())
        return;
    const std::optional<qint64> heard =
        m_hardwareReady && m_services.audio->isRunning() ? m_services.audio->playedFrame() : std::nullopt;
    if (heard) {
        const qint64 played = std::max<qint64>(0, *heard);
        const auto covering = std::find_if(m_queued.cbegin(), m_queued.cend(), [played](const QueuedSegment& record) {
            return record.startFrame <= played && played < record.startFrame + record.frames;
        });
        // In a gap, or with everything played, the position stays where it is.
        if (covering != m_queued.cend()) {
            setSegmentIndex(covering->index);
            setSegmentOffset(covering->offset + double(played - covering->startFrame) / framesPerSecond);
            setElapsed(elapsedAt(m_segmentIndex, m_segmentOffset));
        }
        setBufferedSeconds(std::max(0.0, double(m_nextFrame - played) / framesPerSecond));
    } else {
        qint64 frames = 0;
        for (const QueuedSegment& record : m_queued)
            frames += record.frames;
        setBufferedSeconds(double(frames) / framesPerSecond);
    }
    const bool limited = limitsSpeculativeWork && limitsSpeculativeWork();
    if (m_bufferedSeconds <= (limited ? limitedResumeThreshold : m_lowWatermark))
        resumeBufferWaiter();
}

void ContinuousPlayer::startTicker(Generation::Ticket generation)
{
    m_ticker.cancel();
    QPointer<ContinuousPlayer> self(this);
    std::shared_ptr<PlaybackClock> clock = m_services.clock;
    m_ticker = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            while (!token.isCancelled()) {
                auto wait = clock->wait(tickerPeriod, token);
                auto waited = co_await std::move(wait);
                if (!waited)
                    co_return waited;
                if (!self || !self->m_generation.isCurrent(generation))
                    co_return success();
                if (self->checkSleepTimer())
                    co_return success();
                self->updatePosition();
                if (self->onPosition)
                    self->onPosition(self->m_segmentIndex, self->m_segmentOffset);
                self->publishNowPlaying();
            }
            co_return token.check();
        });
}

void ContinuousPlayer::registerBufferWaiter(std::function<void()> resume, Generation::Ticket generation,
                                            const CancellationToken& token)
{
    if (!m_generation.isCurrent(generation) || token.isCancelled()) {
        resume();
        return;
    }
    m_bufferWaiter = std::move(resume);
}

void ContinuousPlayer::resumeBufferWaiter()
{
    if (!m_bufferWaiter)
        return;
    auto resume = std::move(m_bufferWaiter);
    m_bufferWaiter = nullptr;
    resume();
}

} // namespace lumavoce
