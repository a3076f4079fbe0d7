// When a start still waits for its first audio, as the start cue asks before it chimes.

#include "playback/continuous_player.h"

namespace lumavoce {

bool ContinuousPlayer::waitsForFirstAudio(Generation::Ticket generation) const
{
    return m_generation.isCurrent(generation) && m_wantsPlayback && m_state == PlaybackState::preparing
        && m_outputSchedule.queued().isEmpty();
}

} // namespace lumavoce
