// Synthesis of the opening passage before the listener presses play.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::startOpeningPrefetch()
{
    // Opening audio is synthesised on play for now.
}

} // namespace lumavoce
