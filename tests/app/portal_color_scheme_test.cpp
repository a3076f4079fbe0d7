#include "app/library_window.h"
#include "app/portal_color_scheme.h"
#include "shell_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The desktop portal's settings interface, answering "color-scheme" from a field.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<uint> scheme{1};

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == PortalColorScheme::appearanceNamespace && key == PortalColorScheme::colorSchemeKey)
            return QDBusVariant(QVariant::fromValue(scheme.load()));
        return QDBusVariant(QVariant::fromValue(0u));
    }
};

// A private message bus with the fake portal served from its own thread (the reader's first
// call blocks the test's thread).
class PortalBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
        m_daemon.start(QStringLiteral(LUMAVOCE_DBUS_DAEMON),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--address=") + address});
        ASSERT_TRUE(m_daemon.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_folder.filePath(QStringLiteral("bus"))); }, 10000));

        m_serviceBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fake-portal"));
        ASSERT_TRUE(m_serviceBus->isConnected());
        m_thread.start();
        portal.moveToThread(&m_thread);
        ASSERT_TRUE(m_serviceBus->registerObject(PortalColorScheme::path, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serviceBus->registerService(PortalColorScheme::service));

        clientBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "portal-client"));
        ASSERT_TRUE(clientBus->isConnected());
    }

    void TearDown() override
    {
        clientBus.reset();
        QDBusConnection::disconnectFromBus("portal-client");
        if (m_serviceBus) {
            m_serviceBus->unregisterObject(PortalColorScheme::path);
            m_serviceBus.reset();
        }
        QDBusConnection::disconnectFromBus("fake-portal");
        m_thread.quit();
        m_thread.wait();
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void announce(uint scheme)
    {
        portal.scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(PortalColorScheme::path, PortalColorScheme::settingsInterface,
                                                         QStringLiteral("SettingChanged"));
        signal << PortalColorScheme::appearanceNamespace << PortalColorScheme::colorSchemeKey
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        ASSERT_TRUE(m_serviceBus->send(signal));
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QThread m_thread;
    FakePortal portal;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<QDBusConnection> clientBus;
};

TEST_F(PortalBus, SystemFollowsThePortalAndItsChangesWhileForcedSchemesIgnoreIt)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplicationOptions options = testOptions(folder, true);
    options.portalBus = *clientBus;
    DesktopApplication application(std::move(options), commands);
    ASSERT_NE(application.session().store(), nullptr);
    EXPECT_TRUE(application.isDark());

    announce(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !application.isDark(); }, 5000));
    announce(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.isDark(); }, 5000));

    application.session().store()->setAppearance(AppAppearance::light);
    EXPECT_FALSE(application.isDark());
    announce(1);
    QTest::qWait(100);
    EXPECT_FALSE(application.isDark());
    application.session().store()->setAppearance(AppAppearance::dark);
    announce(2);
    QTest::qWait(100);
    EXPECT_TRUE(application.isDark());
}

TEST_F(PortalBus, NoPortalOnTheBusKnowsNothing)
{
    m_serviceBus->unregisterService(PortalColorScheme::service);
    PortalColorScheme scheme(*clientBus);
    EXPECT_EQ(scheme.prefersDark(), std::nullopt);
}

TEST(PortalColorSchemeTest, ReadsTheThreeValues)
{
    EXPECT_EQ(PortalColorScheme::preferenceFrom(QVariant::fromValue(1u)), true);
    EXPECT_EQ(PortalColorScheme::preferenceFrom(QVariant::fromValue(2u)), false);
    EXPECT_EQ(PortalColorScheme::preferenceFrom(QVariant::fromValue(0u)), std::nullopt);
    EXPECT_EQ(PortalColorScheme::preferenceFrom(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))), true);
    EXPECT_EQ(PortalColorScheme::preferenceFrom(QVariant(QStringLiteral("dark"))), std::nullopt);
}

} // namespace
} // namespace lumavoce

#include "portal_color_scheme_test.moc"
