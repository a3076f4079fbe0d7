// The chime that tells the listener that reading is on its way.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::stopStartupCue()
{
    m_startupCueTask.cancel();
    m_startupCueTask = {};
    m_startupCueEpisode.reset();
    if (m_startupCue)
        m_startupCue->stop();
}

} // namespace lumavoce

namespace lumavoce {

void ContinuousPlayer::beginStartupCueEpisode(Generation::Ticket, std::optional<StartupCueEpisode>, std::optional<double>)
{
    // The chime's episodes come with the start cue.
}

} // namespace lumavoce

namespace lumavoce {

void ContinuousPlayer::recordStartupWait(const std::optional<StartupCueEpisode>&, bool)
{
    // Learning how long a start takes comes with the start cue.
}

} // namespace lumavoce
