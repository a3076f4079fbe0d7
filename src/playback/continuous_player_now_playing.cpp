// What the system's now-playing controls show.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::publishNowPlaying()
{
    // Publishing to the desktop's now-playing service is not wired yet.
}

} // namespace lumavoce
