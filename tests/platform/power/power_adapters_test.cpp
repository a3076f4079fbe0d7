#include "fake_system_services.h"
#include "platform/power/logind_sleep_monitor.h"
#include "platform/power/system_power_state.h"
#include "support/private_dbus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace lumavoce {
namespace {

// Runs the event loop until `done` holds, for at most 5 s.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return done();
}

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

TEST(LogindSleepMonitorTest, PauseComesBeforeTheInhibitorClosesAndWakeTakesANewOne)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.running()) << bus.error.toStdString();
    FakeLogind logind(bus.newConnection());
    LogindSleepMonitor monitor(bus.connection());
    ASSERT_TRUE(waitFor([&] { return monitor.holdsInhibitor(); }));
    ASSERT_EQ(logind.requests.size(), 1);
    EXPECT_TRUE(logind.requests.first().startsWith(QStringLiteral("sleep|Lumavoce|")));
    EXPECT_TRUE(logind.requests.first().endsWith(QStringLiteral("|delay")));
    EXPECT_TRUE(logind.inhibitorOpen(0));

    // As the player does: the signal only queues the pause.
    std::vector<std::string> order;
    QObject::connect(&monitor, &SleepMonitor::willSleep, &monitor, [&] {
        QMetaObject::invokeMethod(
            &monitor, [&] { order.push_back(logind.inhibitorOpen(0) ? "paused, inhibitor open" : "paused too late"); },
            Qt::QueuedConnection);
    });
    int wakes = 0;
    QObject::connect(&monitor, &SleepMonitor::didWake, &monitor, [&] { ++wakes; });

    logind.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return !logind.inhibitorOpen(0); }));
    EXPECT_EQ(order, (std::vector<std::string>{"paused, inhibitor open"}));
    EXPECT_FALSE(monitor.holdsInhibitor());

    logind.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return monitor.holdsInhibitor(); }));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(logind.requests.size(), 2) << "a new inhibitor after wake";
    EXPECT_TRUE(logind.inhibitorOpen(1));
}

TEST(LogindSleepMonitorTest, AWakeWithoutASleepIsHarmless)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.running()) << bus.error.toStdString();
    FakeLogind logind(bus.newConnection());
    LogindSleepMonitor monitor(bus.connection());
    ASSERT_TRUE(waitFor([&] { return monitor.holdsInhibitor(); }));
    int wakes = 0;
    QObject::connect(&monitor, &SleepMonitor::didWake, &monitor, [&] { ++wakes; });
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return wakes == 1; }));
    settle();
    EXPECT_TRUE(monitor.holdsInhibitor());
    EXPECT_EQ(logind.requests.size(), 1) << "the held inhibitor is kept, no second one";
    EXPECT_TRUE(logind.inhibitorOpen(0));
}

TEST(SystemPowerStateTest, ProfileSwitchesFlipTheAnswerOnEitherServiceName)
{
    for (const bool hadess : {false, true}) {
        const char* name = hadess ? "net.hadess" : "org.freedesktop.UPower";
        PrivateDBus bus;
        ASSERT_TRUE(bus.running()) << bus.error.toStdString();
        std::unique_ptr<FakePowerProfiles> fake;
        if (hadess)
            fake = std::make_unique<FakeHadessProfiles>(bus.newConnection());
        else
            fake = std::make_unique<FakeUPowerProfiles>(bus.newConnection());
        FakePowerProfiles& profiles = *fake;
        profiles.setProfile(QStringLiteral("power-saver"));
        SystemPowerState power(bus.connection(), QString());
        EXPECT_TRUE(waitFor([&] { return power.isLowPowerModeEnabled(); })) << name << ": read at start";
        EXPECT_TRUE(power.limitsSpeculativeWork());
        profiles.setProfile(QStringLiteral("balanced"));
        EXPECT_TRUE(waitFor([&] { return !power.isLowPowerModeEnabled(); })) << name;
        profiles.setProfile(QStringLiteral("power-saver"));
        EXPECT_TRUE(waitFor([&] { return power.isLowPowerModeEnabled(); })) << name;
    }
}

TEST(SystemPowerStateTest, NoBusAndNoServiceReadNormal)
{
    SystemPowerState noBus(QDBusConnection(QStringLiteral("absent")), QStringLiteral("/nonexistent"));
    LogindSleepMonitor noSleep(QDBusConnection(QStringLiteral("absent")));
    EXPECT_FALSE(noBus.isLowPowerModeEnabled());
    EXPECT_EQ(noBus.thermalState(), ThermalState::nominal);
    EXPECT_FALSE(noSleep.holdsInhibitor());

    PrivateDBus bus;
    ASSERT_TRUE(bus.running()) << bus.error.toStdString();
    SystemPowerState noService(bus.connection(), QString());
    LogindSleepMonitor noLogind(bus.connection());
    settle();
    EXPECT_FALSE(noService.isLowPowerModeEnabled());
    EXPECT_FALSE(noLogind.holdsInhibitor());
}

// One zone per case under a fresh folder: its temperature and trip points.
TEST(ThermalStateTest, ZonesAtOrOverAPassiveHotOrCriticalTripRunHot)
{
    struct Trip {
        const char* type;
        const char* temp;
    };
    struct Case {
        const char* what;
        const char* temp;
        std::vector<Trip> trips;
        ThermalState expected;
    };
    const Case cases[] = {
        {"over its passive trip", "86000", {{"passive", "85000"}, {"critical", "105000"}}, ThermalState::serious},
        {"at its hot trip", "95000", {{"hot", "95000"}}, ThermalState::serious},
        {"at its critical trip", "105000", {{"critical", "105000"}}, ThermalState::critical},
        {"under its passive trip", "60000", {{"passive", "85000"}}, ThermalState::nominal},
        {"no trip points", "99000", {}, ThermalState::nominal},
        {"over an active (fan) trip only", "70000", {{"active", "50000"}}, ThermalState::nominal},
        {"an unreadable temperature", "n/a", {{"passive", "85000"}}, ThermalState::nominal},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString zone = root.filePath(QStringLiteral("thermal_zone0"));
        ASSERT_TRUE(QDir().mkpath(zone));
        const auto write = [&](const QString& name, const char* text) {
            QFile file(QDir(zone).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
            file.write("\n");
        };
        write(QStringLiteral("temp"), c.temp);
        for (std::size_t i = 0; i < c.trips.size(); ++i) {
            write(QStringLiteral("trip_point_%1_type").arg(i), c.trips[i].type);
            write(QStringLiteral("trip_point_%1_temp").arg(i), c.trips[i].temp);
        }
        EXPECT_EQ(readThermalState(root.path()), c.expected) << c.what;
        SystemPowerState power(QDBusConnection(QStringLiteral("absent")), root.path());
        EXPECT_EQ(power.thermalState(), c.expected) << c.what;
        EXPECT_EQ(power.limitsSpeculativeWork(), c.expected != ThermalState::nominal) << c.what;
    }
}

TEST(ThermalStateTest, ReadingsAreCachedForFiveSeconds)
{
    QTemporaryDir root;
    const QString zone = root.filePath(QStringLiteral("thermal_zone0"));
    ASSERT_TRUE(QDir().mkpath(zone));
    const auto write = [&](const QString& name, const char* text) {
        QFile file(QDir(zone).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("temp"), "40000");
    write(QStringLiteral("trip_point_0_type"), "passive");
    write(QStringLiteral("trip_point_0_temp"), "85000");
    SystemPowerState power(QDBusConnection(QStringLiteral("absent")), root.path());
    EXPECT_EQ(power.thermalState(), ThermalState::nominal);
    write(QStringLiteral("temp"), "90000");
    EXPECT_EQ(power.thermalState(), ThermalState::nominal) << "answered from the cached reading";
    EXPECT_EQ(readThermalState(root.path()), ThermalState::serious);
}

} // namespace
} // namespace lumavoce
