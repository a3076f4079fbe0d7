#include "playback/player_services.h"

#include "platform/audio/qt_audio_output.h"
#include "platform/clock/system_playback_clock.h"
#include "platform/nowplaying/mpris_service.h"
#include "platform/power/logind_sleep_monitor.h"
#include "platform/power/system_power_state.h"

#include <QDir>
#include <QStandardPaths>

namespace lumavoce {

PlayerServices PlayerServices::system()
{
    PlayerServices services;
    services.clock = std::make_shared<SystemPlaybackClock>();
    // Without a sound device the engine's start() fails and playback reports it; a device that
    // appears later is taken by the next start().
    services.audio = std::make_shared<QtAudioOutput>();
    // Sleep, power profile and heat from the system bus and sysfs; normal and awake without them.
    QDBusConnection systemBus = QDBusConnection::systemBus();
    if (systemBus.isConnected()) {
        services.power = std::make_shared<SystemPowerState>(systemBus, QStringLiteral("/sys/class/thermal"));
        services.sleep = std::make_shared<LogindSleepMonitor>(systemBus);
    } else {
        services.power = std::make_shared<NormalPowerState>();
        services.sleep = std::make_shared<SilentSleepMonitor>();
    }
    // Media controls and now playing over MPRIS when a session bus is there; silent otherwise.
    const QString artFolder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("now-playing"));
    if (std::shared_ptr<MprisService> mpris = MprisService::create(QDBusConnection::sessionBus(), artFolder)) {
        services.nowPlaying = mpris;
        services.remoteCommands = mpris;
    } else {
        services.nowPlaying = std::make_shared<SilentNowPlayingSink>();
        services.remoteCommands = std::make_shared<SilentRemoteCommandSource>();
    }
    return services;
}

} // namespace lumavoce
