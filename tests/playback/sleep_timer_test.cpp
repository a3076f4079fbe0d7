/*
 * Drives the sleep timer on a virtual clock, so that long waits pass in a few advance() calls. The
 * fixture counts the calls of onDue, whose answer tells the timer whether the wait is over or must
 * go on. The tests cover a deadline put off by machine sleep, waits that were replaced or dropped,
 * and the index at which a chapter stop falls.
 */
#include "platform/clock/virtual_clock.h"
#include "playback/sleep_timer.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// A timer whose due check fires once the uptime deadline has passed, as the player's does.
struct TimerFixture {
    TimerFixture()
    {
        clock->setStepSeconds(0.01);
        timer.onDue = [this] {
            ++dues;
            // False sends the timer back to waiting for what remains. The dereference needs an
            // armed timer, since remaining() is empty after disarm().
            return *timer.remaining() <= 0;
        };
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    SleepTimer timer{clock};
    int dues = 0;
};

TEST(SleepTimerWaitTest, DueAtTheUptimeDeadlineAndWaitingOnWhenTheMachineSlept)
{
    TimerFixture f;
    f.timer.arm(60);
    EXPECT_EQ(f.timer.deadline(), f.clock->uptimeNow() + 60);
    f.clock->advance(30);
    EXPECT_NEAR(*f.timer.remaining(), 30, 1e-6);
    f.clock->advance(29.9);
    EXPECT_EQ(f.dues, 0);
    f.clock->advance(0.2);
    EXPECT_EQ(f.dues, 1);
    EXPECT_EQ(f.clock->pendingWaits(), 0);

    // 40 s of sleep: the wait ends 40 s short of the deadline and waits for the rest.
    TimerFixture s;
    s.timer.arm(60);
    s.clock->setUptimeFrozen(true);
    s.clock->advance(40);
    s.clock->setUptimeFrozen(false);
    // Elapsed time is now 60.1 s but uptime only 20.1 s, so the check runs with 60 - 20.1 = 39.9 s
    // left and answers false.
    s.clock->advance(20.1);
    EXPECT_EQ(s.dues, 1);
    EXPECT_NEAR(*s.timer.remaining(), 39.9, 1e-6);
    s.clock->advance(39.8);
    EXPECT_EQ(s.dues, 1);
    s.clock->advance(0.2);
    EXPECT_EQ(s.dues, 2);
    EXPECT_EQ(s.clock->pendingWaits(), 0);
}

TEST(SleepTimerWaitTest, AReplacedDisarmedOrDestroyedTimerIsNotCalledBack)
{
    TimerFixture f;
    f.timer.arm(10);
    f.timer.stopAtEndOfChapter({0, 5}, 1, 9);
    f.timer.disarm();
    EXPECT_FALSE(f.timer.deadline());
    EXPECT_FALSE(f.timer.remaining());
    EXPECT_FALSE(f.timer.chapterStopIndex());
    f.clock->advance(20);
    EXPECT_EQ(f.dues, 0);

    f.timer.arm(10);
    f.timer.arm(30);
    f.clock->advance(15);
    EXPECT_EQ(f.dues, 0) << "the first deadline is gone";
    f.clock->advance(20);
    EXPECT_EQ(f.dues, 1);

    auto clock = std::make_shared<VirtualClock>();
    int dues = 0;
    auto timer = std::make_unique<SleepTimer>(clock);
    timer->onDue = [&] { return ++dues > 0; };
    timer->arm(5);
    timer.reset();
    clock->advance(10);
    EXPECT_EQ(dues, 0);
}

TEST(SleepTimerWaitTest, StopAtTheEndOfTheChapter)
{
    struct Case {
        QList<qint64> starts;
        qint64 index;
        qint64 stop;
    };
    // The stop is the start of the chapter after the one holding the index, or the total of 120 in
    // the last chapter. Index 40 already belongs to the second chapter and gives 95. Index 3 lies
    // before the first start, 10, and still gives 40.
    const QList<Case> cases{
        {{0, 40, 95}, 0, 40},    {{0, 40, 95}, 39, 40}, {{0, 40, 95}, 40, 95},
        {{0, 40, 95}, 100, 120}, {{10, 40}, 3, 40},     {{0}, 7, 120},
    };
    for (const Case& c : cases) {
        TimerFixture f;
        f.timer.stopAtEndOfChapter(c.starts, c.index, 120);
        EXPECT_EQ(f.timer.chapterStopIndex(), c.stop) << c.index;
        f.timer.clearChapterStop();
        EXPECT_FALSE(f.timer.chapterStopIndex());
    }
}

} // namespace
} // namespace lumavoce
