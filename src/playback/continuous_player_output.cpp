// The player's audio side: activation, and the position read from the output.

#include "playback/continuous_player.h"

namespace lumavoce {

Status<AudioOutputError> ContinuousPlayer::activateAudioOutput()
{
    // The output takes the player's format as it is: nothing to attach or connect first.
    m_hardwareReady = true;
    if (!m_services.audio->isRunning())
        return m_services.audio->start();
    return success();
}

void ContinuousPlayer::updatePosition()
{
    // Reading the play head comes with gapless scheduling; until then the stored position stands.
}

void ContinuousPlayer::resumeBufferWaiter()
{
    // No pipeline waits on the buffer yet.
}

} // namespace lumavoce
