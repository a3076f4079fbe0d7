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
