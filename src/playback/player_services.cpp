#include "playback/player_services.h"

#include "platform/clock/system_playback_clock.h"

namespace lumavoce {

namespace {

// Refuses to open: the desktop audio backend plugs in here.
class UnavailableAudioOutput final : public AudioOutputEngine {
public:
    Status<AudioOutputError> start() override { return fail(AudioOutputError::activationFailed); }
    bool isRunning() const override { return false; }
    void pauseEngine() override { }
    void play() override { }
    bool isPlaying() const override { return false; }
    void stop() override { }
    std::optional<qint64> playedFrame() const override { return std::nullopt; }
    Status<AudioOutputError> schedule(qint64, QList<float>, Callback) override
    {
        return fail(AudioOutputError::schedulingFailed);
    }
};

} // namespace

PlayerServices PlayerServices::system()
{
    PlayerServices services;
    services.clock = std::make_shared<SystemPlaybackClock>();
    services.audio = std::make_shared<UnavailableAudioOutput>();
    services.power = std::make_shared<NormalPowerState>();
    services.sleep = std::make_shared<SilentSleepMonitor>();
    services.nowPlaying = std::make_shared<SilentNowPlayingSink>();
    services.remoteCommands = std::make_shared<SilentRemoteCommandSource>();
    return services;
}

} // namespace lumavoce
