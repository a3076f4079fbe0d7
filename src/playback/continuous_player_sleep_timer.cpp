// The sleep timer.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::cancelSleepTimer()
{
    m_sleepTimerGeneration.advance();
    m_sleepTimerTask.cancel();
    m_sleepTimerTask = {};
    setSleepTimerOption(SleepTimerOption::off);
    m_sleepTimerDeadline.reset();
    setSleepTimerRemaining(std::nullopt);
    m_endOfChapterStopIndex.reset();
}

} // namespace lumavoce

namespace lumavoce {

bool ContinuousPlayer::checkSleepTimer()
{
    // Timed options come with the sleep timer; nothing can fire yet.
    return false;
}

} // namespace lumavoce
