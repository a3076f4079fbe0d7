// The player's audio side: what a completion means for the position, the position read from what
// the listener hears, the ticker and the pipeline's wait for room.

#include "foundation/thread_context.h"
#include "playback/continuous_player.h"

#include <algorithm>

namespace lumavoce {

namespace {

// In low-power mode or when hot, the pipeline resumes only when this little is buffered.
constexpr double limitedResumeThreshold = 8;
constexpr double tickerPeriod = 0.25;

} // namespace

Status<ContinuousPlayer::ScheduleError> ContinuousPlayer::scheduleChunk(const QList<float>& samples, qint64 index,
                                                                        Generation::Ticket generation, double offset)
{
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
    if (auto scheduled = m_outputSchedule.schedule(samples, index, offset, std::move(onPlayedBack)); !scheduled)
        return scheduled;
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
    if (m_outputSchedule.stoppedUnderneath() && m_wantsPlayback) {
        // The output stopped under the player: a device change or a reconfiguration.
        beginRouteRecovery();
        return;
    }
    m_outputSchedule.dropPlayedThrough(index);

    if (!m_outputSchedule.queued().isEmpty()) {
        setSegmentIndex(m_outputSchedule.queued().front().index);
        setSegmentOffset(m_outputSchedule.queued().front().offset);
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
    const OutputSchedule::Heard heard = m_outputSchedule.heard();
    // In a gap, or with everything played, the position stays where it is.
    if (heard.place) {
        setSegmentIndex(heard.place->index);
        setSegmentOffset(heard.place->offset);
        setElapsed(elapsedAt(m_segmentIndex, m_segmentOffset));
    }
    setBufferedSeconds(heard.bufferedSeconds);
    const bool limited = limitsSpeculativeWork && limitsSpeculativeWork();
    if (m_bufferedSeconds <= (limited ? limitedResumeThreshold : m_pipeline.watermarks().low))
        m_outputSchedule.resumeWaiter();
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
    m_outputSchedule.holdWaiter(std::move(resume));
}

} // namespace lumavoce
