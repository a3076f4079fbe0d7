// The sleep timer's options: timed ones count on the uptime clock, also while paused; the
// end-of-chapter option limits the run to the chapter and pauses when its last audio has played.

#include "playback/continuous_player.h"

#include <algorithm>

namespace lumavoce {

void ContinuousPlayer::setSleepTimer(SleepTimerOption option)
{
    const bool busy = isActive() || m_pipeline.isBusy() || !m_outputSchedule.queued().isEmpty();
    const bool restart =
        busy && (m_sleepTimerOption == SleepTimerOption::endOfChapter || option == SleepTimerOption::endOfChapter);
    if (restart)
        updatePosition();
    m_sleepTimer.disarm();
    setSleepTimerOption(option);
    setSleepTimerRemaining(std::nullopt);
    if (const auto seconds = timedSeconds(option)) {
        m_sleepTimer.arm(*seconds);
        setSleepTimerRemaining(*seconds);
    } else if (option == SleepTimerOption::endOfChapter) {
        refreshEndOfChapterStopIndex(m_segmentIndex);
    }
    if (restart)
        start(m_segmentIndex, m_segmentOffset, {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

void ContinuousPlayer::cancelSleepTimer()
{
    m_sleepTimer.disarm();
    setSleepTimerOption(SleepTimerOption::off);
    setSleepTimerRemaining(std::nullopt);
}

bool ContinuousPlayer::checkSleepTimer()
{
    const std::optional<double> remaining = m_sleepTimer.remaining();
    if (!remaining || !timedSeconds(m_sleepTimerOption))
        return false;
    if (*remaining > 0) {
        setSleepTimerRemaining(*remaining);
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
