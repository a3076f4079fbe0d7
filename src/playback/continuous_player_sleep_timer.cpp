// The sleep timer: timed options count on the uptime clock, also while paused; the end-of-chapter
// option limits the run to the chapter and pauses when its last audio has played.

#include "playback/continuous_player.h"

#include <algorithm>

namespace lumavoce {

void ContinuousPlayer::setSleepTimer(SleepTimerOption option)
{
    const bool busy = isActive() || m_work.isValid() || m_synthesizing || !m_queued.isEmpty();
    const bool restart =
        busy && (m_sleepTimerOption == SleepTimerOption::endOfChapter || option == SleepTimerOption::endOfChapter);
    if (restart)
        updatePosition();
    invalidateSleepTimerTask();
    setSleepTimerOption(option);
    m_sleepTimerDeadline.reset();
    setSleepTimerRemaining(std::nullopt);
    m_endOfChapterStopIndex.reset();
    if (const auto seconds = timedSeconds(option)) {
        m_sleepTimerDeadline = m_services.clock->uptimeNow() + *seconds;
        setSleepTimerRemaining(*seconds);
        scheduleSleepTimerTask();
    } else if (option == SleepTimerOption::endOfChapter) {
        refreshEndOfChapterStopIndex(m_segmentIndex);
    }
    if (restart)
        start(m_segmentIndex, m_segmentOffset, {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

void ContinuousPlayer::cancelSleepTimer()
{
    invalidateSleepTimerTask();
    setSleepTimerOption(SleepTimerOption::off);
    m_sleepTimerDeadline.reset();
    setSleepTimerRemaining(std::nullopt);
    m_endOfChapterStopIndex.reset();
}

void ContinuousPlayer::invalidateSleepTimerTask()
{
    m_sleepTimerGeneration.advance();
    m_sleepTimerTask.cancel();
    m_sleepTimerTask = {};
}

void ContinuousPlayer::scheduleSleepTimerTask()
{
    if (!m_sleepTimerDeadline || !timedSeconds(m_sleepTimerOption))
        return;
    const Generation::Ticket generation = m_sleepTimerGeneration.current();
    const double delay = std::max(*m_sleepTimerDeadline - m_services.clock->uptimeNow(), 0.0);
    QPointer<ContinuousPlayer> self(this);
    std::shared_ptr<PlaybackClock> clock = m_services.clock;
    m_sleepTimerTask = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation, delay](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            auto wait = clock->wait(delay, token);
            auto waited = co_await std::move(wait);
            if (!waited)
                co_return waited;
            if (!self || !self->m_sleepTimerGeneration.isCurrent(generation))
                co_return success();
            // The continuous clock runs on while the machine sleeps and the uptime clock does
            // not: a wait can end short of the deadline.
            if (!self->checkSleepTimer())
                self->scheduleSleepTimerTask();
            co_return success();
        });
}

bool ContinuousPlayer::checkSleepTimer()
{
    if (!m_sleepTimerDeadline || !timedSeconds(m_sleepTimerOption))
        return false;
    const double remaining = *m_sleepTimerDeadline - m_services.clock->uptimeNow();
    if (remaining > 0) {
        setSleepTimerRemaining(remaining);
        return false;
    }
    cancelSleepTimer();
    m_resumeAfterSystemWake = false;
    if (isActive())
        pause();
    else
        m_wantsPlayback = false;
    publishNowPlaying();
    return true;
}

} // namespace lumavoce
