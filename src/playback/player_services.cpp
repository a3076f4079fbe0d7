#include "playback/player_services.h"

#include "platform/audio/qt_audio_output.h"
#include "platform/clock/system_playback_clock.h"

namespace lumavoce {

PlayerServices PlayerServices::system()
{
    PlayerServices services;
    services.clock = std::make_shared<SystemPlaybackClock>();
    // Without a sound device the engine's start() fails and playback reports it; a device that
    // appears later is taken by the next start().
    services.audio = std::make_shared<QtAudioOutput>();
    services.power = std::make_shared<NormalPowerState>();
    services.sleep = std::make_shared<SilentSleepMonitor>();
    services.nowPlaying = std::make_shared<SilentNowPlayingSink>();
    services.remoteCommands = std::make_shared<SilentRemoteCommandSource>();
    return services;
}

} // namespace lumavoce
