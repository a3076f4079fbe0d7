#include "platform/nowplaying/mpris_service.h"
#include "properties_listener.h"
#include "support/private_dbus.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumavoce {
namespace {

NowPlayingInfo book(double duration = 300, double elapsed = 10, double rate = 0)
{
    NowPlayingInfo info;
    info.documentID = QUuid::fromString(QStringLiteral("{3b0c7a0e-8f57-4c1e-9a51-2d7b55f1a0c4}"));
    info.title = QStringLiteral("Moby Dick");
    info.artist = QStringLiteral("Lumavoce");
    info.duration = duration;
    info.elapsed = elapsed;
    info.playbackRate = rate;
    return info;
}

// A remote control on its own connection to the private bus.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.running()) << bus.error.toStdString();
        ASSERT_TRUE(folder.isValid());
        service = MprisService::create(bus.connection(), artFolder());
        ASSERT_NE(service, nullptr);
        client = bus.newConnection();
        ASSERT_TRUE(client.isConnected());
    }

    QString artFolder() const { return folder.filePath(QStringLiteral("now-playing")); }

    QDBusMessage call(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service->serviceName(), mprisObjectPath,
                                                              QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        message.setArguments(arguments);
        // The service answers on this thread: wait with the event loop running.
        return client.call(message, QDBus::BlockWithGui, 5000);
    }

    QVariant property(const QString& interface, const QString& name)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service->serviceName(), mprisObjectPath,
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << interface << name;
        const QDBusMessage reply = client.call(message, QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QVariantMap metadata()
    {
        const QVariant value = property(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Metadata"));
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }

    PrivateDBus bus;
    QTemporaryDir folder;
    std::shared_ptr<MprisService> service;
    QDBusConnection client{QString()};
};

TEST_F(MprisTest, MethodsBecomeCommands)
{
    service->enableCommands(15);
    service->setNowPlayingInfo(book());
    const QDBusObjectPath track = service->trackID();

    QSignalSpy play(service.get(), &RemoteCommandSource::playRequested);
    QSignalSpy pause(service.get(), &RemoteCommandSource::pauseRequested);
    QSignalSpy toggle(service.get(), &RemoteCommandSource::togglePlayPauseRequested);
    QSignalSpy stop(service.get(), &RemoteCommandSource::stopRequested);
    QSignalSpy skip(service.get(), &RemoteCommandSource::skipRequested);
    QSignalSpy position(service.get(), &RemoteCommandSource::changePositionRequested);

    for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"})
        EXPECT_EQ(call(QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage) << method;
    call(QStringLiteral("Seek"), {qlonglong(-5'000'000)});
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(stop.count(), 1);
    ASSERT_EQ(skip.count(), 3);
    EXPECT_EQ(skip[0][0].toDouble(), 15);
    EXPECT_EQ(skip[1][0].toDouble(), -15);
    EXPECT_EQ(skip[2][0].toDouble(), -5);

    struct Case {
        const char* what;
        QDBusObjectPath track;
        qlonglong position;
        bool taken;
    };
    const Case cases[] = {
        {"inside the book", track, 125'500'000, true},
        {"a stale track", QDBusObjectPath(QStringLiteral("/org/lumavoce/LumavoceDesktop/book/0")), 125'500'000, false},
        {"before the start", track, -1, false},
        {"past the end", track, 300'000'001, false},
    };
    for (const Case& c : cases) {
        position.clear();
        call(QStringLiteral("SetPosition"), {QVariant::fromValue(c.track), c.position});
        EXPECT_EQ(position.count(), c.taken ? 1 : 0) << c.what;
        if (c.taken && !position.isEmpty()) {
            EXPECT_DOUBLE_EQ(position[0][0].toDouble(), 125.5) << c.what;
        }
    }

    service->disableCommands();
    call(QStringLiteral("Play"));
    EXPECT_EQ(play.count(), 1) << "disabled commands do nothing";
    const QDBusMessage open = call(QStringLiteral("OpenUri"), {QStringLiteral("file:///tmp/x.pdf")});
    EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage) << "OpenUri is not offered";
}

TEST_F(MprisTest, PropertiesShowWhatIsPublished)
{
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    for (const char* name : {"CanQuit", "CanRaise", "HasTrackList"})
        EXPECT_EQ(property(root, QString::fromLatin1(name)), QVariant(false)) << name;

    service->enableCommands(15);
    service->setNowPlayingInfo(book(300, 10, 1.0));
    service->setPlaybackState(NowPlayingPlaybackState::playing);
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(property(player, QStringLiteral("Rate")).toDouble(), 1.0);
    EXPECT_GE(property(player, QStringLiteral("Position")).toLongLong(), 10'000'000) << "read on demand";
    QVariantMap shown = metadata();
    EXPECT_EQ(shown.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Moby Dick"));
    EXPECT_EQ(shown.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Lumavoce")});
    EXPECT_EQ(shown.value(QStringLiteral("mpris:length")).toLongLong(), 300'000'000);
    const QString track = shown.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    EXPECT_TRUE(track.endsWith(QStringLiteral("3b0c7a0e8f574c1e9a512d7b55f1a0c4"))) << track.toStdString();

    service->setPlaybackState(NowPlayingPlaybackState::paused);
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(property(player, QStringLiteral("Rate")).toDouble(), 1.0) << "MPRIS forbids rate 0";

    service->setNowPlayingInfo(std::nullopt);
    service->setPlaybackState(NowPlayingPlaybackState::stopped);
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    shown = metadata();
    EXPECT_EQ(shown.keys(), QStringList{QStringLiteral("mpris:trackid")}) << "unloading empties the metadata";
}

TEST_F(MprisTest, OnlyChangesAreAnnouncedAndJumpsAreSeeked)
{
    PropertiesListener listener;
    // The service's own connection is the sender the listener matches.
    ASSERT_TRUE(listener.listen(client, QString(), mprisObjectPath));
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
    };
    service->enableCommands(15);
    service->setNowPlayingInfo(book(300, 10, 1.0));
    service->setPlaybackState(NowPlayingPlaybackState::playing);
    settle();
    const qsizetype afterFirst = listener.changes.size();
    ASSERT_GE(afterFirst, 1);
    // The periodic publish while nothing but the position moves is silent.
    service->setNowPlayingInfo(book(300, 10.25, 1.0));
    service->setPlaybackState(NowPlayingPlaybackState::playing);
    settle();
    EXPECT_EQ(listener.changes.size(), afterFirst);
    EXPECT_TRUE(listener.seeks.isEmpty());

    service->setPlaybackState(NowPlayingPlaybackState::paused);
    settle();
    ASSERT_EQ(listener.changes.size(), afterFirst + 1);
    EXPECT_EQ(listener.changes.last().keys(), QStringList{QStringLiteral("PlaybackStatus")});

    service->setNowPlayingInfo(book(300, 200, 0));
    settle();
    ASSERT_EQ(listener.seeks.size(), 1) << "a jump is announced";
    EXPECT_EQ(listener.seeks.first(), 200'000'000);
}

TEST_F(MprisTest, CoverArtIsWrittenOwnerOnlyAndOnlyWhenItChanges)
{
    NowPlayingInfo info = book();
    info.artwork = NowPlayingArtwork{10, 10, QByteArray("\x89PNG first")};
    service->setNowPlayingInfo(info);
    const QString url = metadata().value(QStringLiteral("mpris:artUrl")).toString();
    ASSERT_FALSE(url.isEmpty());
    const QString path = QUrl(url).toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(path));
    struct stat fileStat { };
    struct stat folderStat { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &fileStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(artFolder()).constData(), &folderStat), 0);
    EXPECT_EQ(fileStat.st_mode & 0777, 0600u);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);

    service->setNowPlayingInfo(info);
    struct stat again { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &again), 0);
    EXPECT_EQ(again.st_ino, fileStat.st_ino) << "the same artwork is not rewritten";

    info.artwork->imageData = QByteArray("\x89PNG second");
    service->setNowPlayingInfo(info);
    const QString second = QUrl(metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
    EXPECT_NE(second, path);
    EXPECT_FALSE(QFileInfo::exists(path)) << "the old cover goes";

    info.artwork.reset();
    service->setNowPlayingInfo(info);
    EXPECT_FALSE(metadata().contains(QStringLiteral("mpris:artUrl"))) << "no cover, no art";
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST(MprisServiceTest, NameTakenFallsBackToAnInstanceNameAndNoBusGivesNone)
{
    EXPECT_EQ(MprisService::create(QDBusConnection(QStringLiteral("not connected")), QString()), nullptr);

    PrivateDBus bus;
    ASSERT_TRUE(bus.running()) << bus.error.toStdString();
    QDBusConnection other = bus.newConnection();
    ASSERT_TRUE(other.registerService(mprisServiceName));
    auto service = MprisService::create(bus.connection(), QString());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->serviceName(),
              mprisServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
}

} // namespace
} // namespace lumavoce
