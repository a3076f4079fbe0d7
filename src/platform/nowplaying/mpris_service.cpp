#include "platform/nowplaying/mpris_service.h"

#include "foundation/safe_file.h"
#include "platform/nowplaying/mpris_adaptors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace lumavoce {

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// A published position further than this from where the last one would have run to is a jump.
constexpr double seekedThresholdSeconds = 1.0;

qint64 microseconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::llround(seconds * 1e6)) : 0;
}

} // namespace

std::shared_ptr<MprisService> MprisService::create(QDBusConnection bus, const QString& artFolder)
{
    if (!bus.isConnected())
        return nullptr;
    std::shared_ptr<MprisService> service(new MprisService(bus, artFolder));
    if (!bus.registerObject(mprisObjectPath, service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    for (const QString& name :
         {mprisServiceName, mprisServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            service->m_serviceName = name;
            return service;
        }
    }
    bus.unregisterObject(mprisObjectPath);
    return nullptr;
}

MprisService::MprisService(QDBusConnection bus, QString artFolder)
    : m_bus(std::move(bus))
    , m_artFolder(std::move(artFolder))
{
    new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    m_sincePublished.start();
}

MprisService::~MprisService()
{
    if (!m_serviceName.isEmpty())
        m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(mprisObjectPath);
}

void MprisService::enableCommands(double skipIntervalSeconds)
{
    m_enabled = true;
    m_skipInterval = skipIntervalSeconds;
    announce({{QStringLiteral("CanControl"), true}, {QStringLiteral("CanSeek"), canSeek()}});
}

void MprisService::disableCommands()
{
    m_enabled = false;
    announce({{QStringLiteral("CanControl"), false}, {QStringLiteral("CanSeek"), false}});
}

void MprisService::setNowPlayingInfo(const std::optional<NowPlayingInfo>& info)
{
    const double expected = predictedElapsed();
    const bool sameTrack = m_info && info && m_info->documentID == info->documentID;
    m_info = info;
    m_sincePublished.restart();
    if (info && info->artwork && !info->artwork->imageData.isEmpty()) {
        if (info->artwork->imageData != m_artBytes)
            writeArt(*info->artwork);
    } else if (!m_artPath.isEmpty()) {
        QFile::remove(m_artPath);
        m_artPath.clear();
        m_artBytes.clear();
    }
    announce({{QStringLiteral("Metadata"), metadata()}, {QStringLiteral("CanSeek"), canSeek()}});
    if (sameTrack && std::fabs(info->elapsed - expected) > seekedThresholdSeconds)
        Q_EMIT m_player->Seeked(positionMicroseconds());
}

void MprisService::setPlaybackState(NowPlayingPlaybackState state)
{
    m_state = state;
    announce({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
}

QString MprisService::playbackStatus() const
{
    switch (m_state) {
    case NowPlayingPlaybackState::playing:
        return QStringLiteral("Playing");
    case NowPlayingPlaybackState::paused:
        return QStringLiteral("Paused");
    case NowPlayingPlaybackState::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisService::trackID() const
{
    if (!m_info)
        return QDBusObjectPath(noTrack);
    // Object paths take [A-Za-z0-9_] only: the identifier's hexadecimal digits.
    return QDBusObjectPath(QStringLiteral("/org/lumavoce/LumavoceDesktop/book/")
                           + m_info->documentID.toString(QUuid::Id128));
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackID()));
    if (!m_info)
        return map;
    map.insert(QStringLiteral("xesam:title"), m_info->title);
    map.insert(QStringLiteral("xesam:artist"), QStringList{m_info->artist});
    map.insert(QStringLiteral("mpris:length"), microseconds(m_info->duration));
    if (!m_artPath.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_artPath).toString());
    return map;
}

double MprisService::predictedElapsed() const
{
    if (!m_info)
        return 0;
    const double running = m_info->playbackRate > 0 ? double(m_sincePublished.elapsed()) / 1000.0 : 0.0;
    return m_info->elapsed + running;
}

qint64 MprisService::positionMicroseconds() const
{
    if (!m_info)
        return 0;
    return microseconds(std::clamp(predictedElapsed(), 0.0, std::max(0.0, m_info->duration)));
}

void MprisService::seekBy(qint64 offsetMicroseconds)
{
    if (canSeek())
        Q_EMIT skipRequested(double(offsetMicroseconds) / 1e6);
}

void MprisService::skip(double direction)
{
    if (m_enabled)
        Q_EMIT skipRequested(direction * m_skipInterval);
}

void MprisService::setPosition(const QDBusObjectPath& track, qint64 positionMicroseconds)
{
    // A stale track or a position outside the book is ignored, as MPRIS asks.
    if (!canSeek() || track != trackID() || positionMicroseconds < 0
        || positionMicroseconds > microseconds(m_info->duration))
        return;
    Q_EMIT changePositionRequested(double(positionMicroseconds) / 1e6);
}

void MprisService::writeArt(const NowPlayingArtwork& artwork)
{
    if (!QDir().mkpath(m_artFolder) || ::chmod(QFile::encodeName(m_artFolder).constData(), 0700) != 0)
        return;
    const QString name =
        QStringLiteral("cover-%1.png")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(artwork.imageData, QCryptographicHash::Sha256).toHex().left(16)));
    const QString path = QDir(m_artFolder).filePath(name);
    if (!writeFileAtomically(path, artwork.imageData))
        return;
    if (!m_artPath.isEmpty() && m_artPath != path)
        QFile::remove(m_artPath);
    m_artPath = path;
    m_artBytes = artwork.imageData;
}

void MprisService::announce(const QVariantMap& values)
{
    QVariantMap changed;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
            m_announced.insert(it.key(), it.value());
        }
    }
    if (changed.isEmpty() || m_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(mprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    m_bus.send(signal);
}

} // namespace lumavoce
