// Media controls, system sleep and wake, and output-device changes.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::registerRemoteCommands()
{
    // The media controls are not answered yet.
}

void ContinuousPlayer::installSystemObservers()
{
    // Sleep, wake and device changes are not followed yet.
}

} // namespace lumavoce

namespace lumavoce {

void ContinuousPlayer::beginRouteRecovery()
{
    // Restarting after a device change comes with route recovery; the queue is left as it is.
}

} // namespace lumavoce
