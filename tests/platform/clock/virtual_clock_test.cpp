#include "platform/clock/system_playback_clock.h"
#include "platform/clock/virtual_clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Starts a wait and records how it ended; the record outlives the coroutine.
struct WaitProbe {
    int resumed = 0;
    std::optional<bool> succeeded;
    std::optional<double> endedAt;
};

QCoro::Task<void> waitOn(PlaybackClock& clock, double seconds, CancellationToken token,
                         std::shared_ptr<WaitProbe> probe, std::vector<int>* order = nullptr, int tag = 0)
{
    auto wait = clock.wait(seconds, token);
    auto outcome = co_await std::move(wait);
    ++probe->resumed;
    probe->succeeded = outcome.hasValue();
    probe->endedAt = clock.continuousNow();
    if (order && outcome)
        order->push_back(tag);
}

TEST(VirtualClockTest, WaitsEndAtTheirDeadlineInRegistrationOrder)
{
    VirtualClock clock;
    std::vector<int> order;
    auto a = std::make_shared<WaitProbe>();
    auto b = std::make_shared<WaitProbe>();
    auto c = std::make_shared<WaitProbe>();
    auto taskB = waitOn(clock, 0.5, {}, b, &order, 2);
    auto taskA = waitOn(clock, 0.25, {}, a, &order, 1);
    auto taskC = waitOn(clock, 0.5, {}, c, &order, 3);
    EXPECT_EQ(clock.pendingWaits(), 3);
    clock.advance(0.2);
    EXPECT_FALSE(a->succeeded);
    clock.advance(0.4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(*a->endedAt, 1000.25);
    EXPECT_DOUBLE_EQ(*b->endedAt, 1000.5);
    EXPECT_EQ(clock.pendingWaits(), 0);
}

TEST(VirtualClockTest, CancelledWaitEndsAtOnceAndNeverResumesAgain)
{
    VirtualClock clock;
    CancellationToken token;
    auto probe = std::make_shared<WaitProbe>();
    auto task = waitOn(clock, 1.0, token, probe);
    token.cancel();
    VirtualClock::settle();
    EXPECT_EQ(probe->resumed, 1);
    EXPECT_EQ(probe->succeeded, false);
    EXPECT_DOUBLE_EQ(*probe->endedAt, 1000);
    clock.advance(2);
    EXPECT_EQ(probe->resumed, 1);

    // Already cancelled: no wait at all.
    auto again = std::make_shared<WaitProbe>();
    auto task2 = waitOn(clock, 1.0, token, again);
    VirtualClock::settle();
    EXPECT_EQ(again->succeeded, false);
}

TEST(VirtualClockTest, ZeroWaitEndsWithoutTimeAndFrozenUptimeStands)
{
    VirtualClock clock;
    auto probe = std::make_shared<WaitProbe>();
    auto task = waitOn(clock, 0, {}, probe);
    VirtualClock::settle();
    EXPECT_EQ(probe->succeeded, true);

    clock.setUptimeFrozen(true);
    clock.advance(5);
    EXPECT_DOUBLE_EQ(clock.continuousNow(), 1005);
    EXPECT_DOUBLE_EQ(clock.uptimeNow(), 1000);
    clock.setUptimeFrozen(false);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(clock.uptimeNow(), 1001);
}

TEST(VirtualClockTest, StepListenersSeeEveryStep)
{
    VirtualClock clock;
    clock.setStepSeconds(0.1);
    double covered = 0;
    int steps = 0;
    const int id = clock.addStepListener([&](double from, double to) {
        covered += to - from;
        ++steps;
    });
    clock.advance(1);
    EXPECT_NEAR(covered, 1, 1e-9);
    EXPECT_GE(steps, 10);
    clock.removeStepListener(id);
    clock.advance(1);
    EXPECT_NEAR(covered, 1, 1e-9);
}

QCoro::Task<void> waitThenQuit(PlaybackClock& clock, double seconds, CancellationToken token,
                               std::shared_ptr<WaitProbe> probe, QEventLoop* loop)
{
    auto inner = waitOn(clock, seconds, std::move(token), std::move(probe));
    co_await std::move(inner);
    loop->quit();
}

TEST(SystemPlaybackClockTest, WaitsAndCancels)
{
    SystemPlaybackClock clock;
    EXPECT_GE(clock.continuousNow(), clock.uptimeNow() - 1e-3);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);

    auto done = std::make_shared<WaitProbe>();
    QElapsedTimer elapsed;
    elapsed.start();
    auto task = waitThenQuit(clock, 0.03, {}, done, &loop);
    loop.exec();
    EXPECT_EQ(done->succeeded, true);
    EXPECT_GE(elapsed.elapsed(), 29);

    CancellationToken token;
    auto cancelled = std::make_shared<WaitProbe>();
    auto task2 = waitThenQuit(clock, 60, token, cancelled, &loop);
    QTimer::singleShot(10, [token] { token.cancel(); });
    elapsed.restart();
    loop.exec();
    EXPECT_EQ(cancelled->succeeded, false);
    EXPECT_LT(elapsed.elapsed(), 4000);
}

} // namespace
} // namespace lumavoce
