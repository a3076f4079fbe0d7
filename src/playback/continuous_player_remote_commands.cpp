// The system's media controls: each command is answered at once and acted on later, on the GUI
// thread, on the player if it still exists.

#include "playback/continuous_player.h"

namespace lumavoce {

namespace {

constexpr double remoteSkipSeconds = 15.0;

} // namespace

void ContinuousPlayer::registerRemoteCommands()
{
    RemoteCommandSource* source = m_services.remoteCommands.get();
    if (!source)
        return;
    QPointer<ContinuousPlayer> self(this);
    const auto later = [self](std::function<void(ContinuousPlayer&)> action) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, action = std::move(action)] {
                if (self)
                    action(*self);
            },
            Qt::QueuedConnection);
    };
    connect(source, &RemoteCommandSource::playRequested, this,
            [later] { later([](ContinuousPlayer& p) { p.remotePlay(); }); });
    connect(source, &RemoteCommandSource::pauseRequested, this,
            [later] { later([](ContinuousPlayer& p) { p.remotePause(); }); });
    connect(source, &RemoteCommandSource::togglePlayPauseRequested, this,
            [later] { later([](ContinuousPlayer& p) { p.remoteTogglePlayPause(); }); });
    connect(source, &RemoteCommandSource::stopRequested, this,
            [later] { later([](ContinuousPlayer& p) { p.remoteStop(); }); });
    connect(source, &RemoteCommandSource::skipRequested, this,
            [later](double seconds) { later([seconds](ContinuousPlayer& p) { p.remoteSkip(seconds); }); });
    connect(source, &RemoteCommandSource::changePositionRequested, this,
            [later](double seconds) { later([seconds](ContinuousPlayer& p) { p.remoteChangePosition(seconds); }); });
    source->enableCommands(remoteSkipSeconds);
}

void ContinuousPlayer::remotePlay()
{
    if (onNonScreenPlayback)
        onNonScreenPlayback();
    if (!allowsNonScreenPlayback || allowsNonScreenPlayback())
        play();
}

void ContinuousPlayer::remotePause()
{
    pause();
}

void ContinuousPlayer::remoteTogglePlayPause()
{
    if (isActive())
        remotePause();
    else
        remotePlay();
}

void ContinuousPlayer::remoteStop()
{
    stop();
}

void ContinuousPlayer::remoteSkip(double seconds)
{
    updatePosition();
    seekToElapsed(m_elapsed + seconds);
}

void ContinuousPlayer::remoteChangePosition(double seconds)
{
    seekToElapsed(seconds);
}

} // namespace lumavoce
