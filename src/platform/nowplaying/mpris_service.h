#pragma once

// MprisService: the desktop's media controls and now-playing display over MPRIS on a D-Bus
// session bus ("org.mpris.MediaPlayer2.LumavoceDesktop", or with ".instance" and the pid when that
// name is taken). Method calls only emit the RemoteCommandSource signals, which the player queues;
// what is published is shown through the Player interface's properties, and PropertiesChanged
// carries only values that changed. GUI thread.

#include "platform/nowplaying/now_playing_sink.h"
#include "platform/nowplaying/remote_command_source.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QVariantMap>

#include <memory>

namespace lumavoce {

class MprisPlayerAdaptor;

inline const QString mprisServiceName = QStringLiteral("org.mpris.MediaPlayer2.LumavoceDesktop");
inline const QString mprisObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

class MprisService final : public RemoteCommandSource, public NowPlayingSink {
    Q_OBJECT

public:
    // Registers on `bus`, keeping cover art in `artFolder` (made owner-only); null when the bus is
    // not connected or refuses the object or both names.
    static std::shared_ptr<MprisService> create(QDBusConnection bus, const QString& artFolder);
    ~MprisService() override;

    const QString& serviceName() const { return m_serviceName; }

    // RemoteCommandSource.
    void enableCommands(double skipIntervalSeconds) override;
    void disableCommands() override;
    // NowPlayingSink.
    void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) override;
    void setPlaybackState(NowPlayingPlaybackState state) override;

    // What the adaptors read and call.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;
    bool canControl() const { return m_enabled; }
    bool canSeek() const { return m_enabled && m_info.has_value(); }
    void seekBy(qint64 offsetMicroseconds);
    void setPosition(const QDBusObjectPath& trackID, qint64 positionMicroseconds);
    void skip(double direction);
    // The track id of the published book.
    QDBusObjectPath trackID() const;

private:
    MprisService(QDBusConnection bus, QString artFolder);
    void writeArt(const NowPlayingArtwork& artwork);
    void announce(const QVariantMap& changed);
    double predictedElapsed() const;

    QDBusConnection m_bus;
    MprisPlayerAdaptor* m_player = nullptr;
    QString m_serviceName;
    QString m_artFolder;
    QString m_artPath;
    QByteArray m_artBytes;
    bool m_enabled = false;
    double m_skipInterval = 15;
    std::optional<NowPlayingInfo> m_info;
    NowPlayingPlaybackState m_state = NowPlayingPlaybackState::stopped;
    QElapsedTimer m_sincePublished;
    // The last values announced, so that only changes are sent.
    QVariantMap m_announced;
};

} // namespace lumavoce
