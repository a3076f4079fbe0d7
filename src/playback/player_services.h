#pragma once

// The platform services one player uses. The application takes the system's; tests build one
// over a virtual clock and output with fakes.

#include "platform/audio/audio_output_engine.h"
#include "platform/clock/playback_clock.h"
#include "platform/nowplaying/now_playing_sink.h"
#include "platform/nowplaying/remote_command_source.h"
#include "platform/power/power_state.h"
#include "platform/power/sleep_monitor.h"

#include <memory>

namespace lumavoce {

struct PlayerServices {
    std::shared_ptr<PlaybackClock> clock;
    std::shared_ptr<AudioOutputEngine> audio;
    std::shared_ptr<PowerState> power;
    std::shared_ptr<SleepMonitor> sleep;
    std::shared_ptr<NowPlayingSink> nowPlaying;
    std::shared_ptr<RemoteCommandSource> remoteCommands;

    // The machine's clocks, default sound output and session-bus media controls; every service
    // without a desktop adapter yet, or whose bus is absent, is an inert stand-in.
    static PlayerServices system();
};

} // namespace lumavoce
