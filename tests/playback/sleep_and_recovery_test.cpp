/*
 * Puts a playing player through sleep timers, output device changes and system sleep, and checks
 * whether it pauses, restarts or carries on. playing() supplies scripted audio and brings the
 * player to the playing state; each test then triggers an event and advances the virtual clock.
 * The generation number shows restarts: it changes when playback is restarted and stays the same
 * otherwise. Timer deadlines are in uptime, which a test can freeze while the rest of virtual time
 * goes on.
 */
#include "player_harness.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TTSAudioChunk seconds(double length)
{
    return TTSAudioChunk{QList<float>(qsizetype(length * 24000), 0.1f), 24000};
}

// Plays a plan of `count` segments of 8 s each; returns once playing. Time moves in 10 ms steps:
// these tests span many minutes.
void playing(PlayerHarness& h, qint64 count)
{
    h.clock->setStepSeconds(0.01);
    for (qint64 i = 0; i < count; ++i)
        h.engine->enqueue({0.1, seconds(8)});
    h.player->load({.plan = makePlan(count)});
    h.player->play();
    h.clock->advance(1);
    // A failed assertion here returns to the caller, which then continues with a player that is
    // not playing.
    ASSERT_EQ(h.player->state(), PlaybackState::playing);
}

// The cast is unchecked and relies on PlayerHarness installing a FakeSleepMonitor.
FakeSleepMonitor& sleepMonitor(PlayerHarness& h)
{
    return static_cast<FakeSleepMonitor&>(*h.player->services().sleep);
}

TEST(SleepTimerTest, TimedOptions)
{
    PlayerHarness h;
    playing(h, 20);
    h.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    EXPECT_EQ(h.player->sleepTimerRemaining(), 900);
    EXPECT_EQ(h.player->sleepTimer().deadline(), h.clock->uptimeNow() + 900);
    h.clock->advance(10);
    h.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    // Ten seconds have passed, so a deadline 900 s from now shows that choosing the option again
    // moved it.
    EXPECT_EQ(h.player->sleepTimer().deadline(), h.clock->uptimeNow() + 900) << "the same option starts over";

    PlayerHarness fire;
    // 200 segments of 8 s make 1600 s of audio, so the book cannot end before the 900 s timer
    // does.
    playing(fire, 200);
    int firings = 0;
    fire.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    const auto generation = fire.player->generation();
    QObject::connect(fire.player.get(), &ContinuousPlayer::stateChanged, [&] {
        if (fire.player->state() == PlaybackState::paused)
            ++firings;
    });
    // The two advances straddle the deadline: 899.9 s is just before it and 900.1 s just after.
    fire.clock->advance(899.9);
    EXPECT_EQ(fire.player->state(), PlaybackState::playing);
    EXPECT_EQ(fire.player->generation(), generation) << "timed to timed never restarts";
    fire.clock->advance(0.2);
    EXPECT_EQ(fire.player->state(), PlaybackState::paused);
    EXPECT_EQ(firings, 1);
    EXPECT_EQ(fire.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_FALSE(fire.player->sleepTimerRemaining());
    // About 1 s went by in playing() before the timer was set, so the tolerance has to be wider
    // than that.
    EXPECT_NEAR(fire.player->elapsed(), 900, 1.5);
    ASSERT_FALSE(fire.player->synthesisCache().entries().isEmpty());
    EXPECT_EQ(fire.player->synthesisCache().entries().front().key.segmentIndex, fire.player->segmentIndex());
}

TEST(SleepTimerTest, DeadlineWhilePausedAndWaitsThatEndEarly)
{
    PlayerHarness h;
    playing(h, 20);
    h.player->pause();
    h.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    // The machine sleeps for 600 s: the uptime clock stands still, the wait's clock does not.
    h.clock->setUptimeFrozen(true);
    h.clock->advance(600);
    h.clock->setUptimeFrozen(false);
    // The wait has now lasted 1499 s, but uptime has moved only 899 s of the 900. The timer must
    // therefore check the deadline when its wait ends and wait again for the remainder. Two more
    // seconds bring uptime to 901.
    h.clock->advance(899);
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::fifteenMinutes) << "re-armed for the rest";
    h.clock->advance(2);
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    EXPECT_FALSE(h.player->wantsPlayback());
}

TEST(SleepTimerTest, EndOfChapter)
{
    PlayerHarness h;
    playing(h, 120);
    // The chapters cover segments 0 to 39, 40 to 94 and 95 to 119. A jump moves the stop to the
    // end of the chapter it lands in, and in the last chapter that is the segment count, 120.
    h.player->setChapterStartSegmentIndices({0, 40, 95});
    h.player->setSleepTimer(SleepTimerOption::thirtyMinutes);
    const auto generation = h.player->generation();
    h.player->setSleepTimer(SleepTimerOption::endOfChapter);
    EXPECT_NE(h.player->generation(), generation) << "restarted with the chapter limit";
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
    EXPECT_EQ(h.player->sleepTimer().chapterStopIndex(), 40);
    h.player->jumpToSegment(50);
    EXPECT_EQ(h.player->sleepTimer().chapterStopIndex(), 95);
    h.player->jumpToSegment(100);
    EXPECT_EQ(h.player->sleepTimer().chapterStopIndex(), 120);

    PlayerHarness chapter;
    chapter.clock->setStepSeconds(0.01);
    // Six segments of 1 s and a chapter start at 3: the first run pauses after about 3 s with the
    // index already on the next chapter.
    for (int i = 0; i < 6; ++i)
        chapter.engine->enqueue({0.1, seconds(1)});
    chapter.player->load({.plan = makePlan(6)});
    chapter.player->setChapterStartSegmentIndices({0, 3});
    chapter.player->setSleepTimer(SleepTimerOption::endOfChapter);
    chapter.player->play();
    chapter.clock->advance(10);
    EXPECT_EQ(chapter.player->state(), PlaybackState::paused);
    EXPECT_EQ(chapter.player->segmentIndex(), 3);
    EXPECT_EQ(chapter.player->sleepTimerOption(), SleepTimerOption::off);
    // The option switched itself off when it fired, so it has to be set again for the second
    // chapter.
    chapter.player->setSleepTimer(SleepTimerOption::endOfChapter);
    chapter.player->play();
    chapter.clock->advance(10);
    EXPECT_EQ(chapter.player->state(), PlaybackState::completed) << "the last chapter ends the book";
}

TEST(RouteRecoveryTest, DeviceChanges)
{
    PlayerHarness h;
    playing(h, 4);
    h.clock->advance(1.5);
    const int calls = h.engine->synthesizeCalls;
    QList<double> reported;
    h.player->onPosition = [&](qint64, double offset) { reported.append(offset); };
    // The new default leaves the engine running: the position heard is exact.
    const double heard = double(*h.output->playedFrame()) / 24000;
    // The argument false keeps the output engine running through the change.
    h.output->changeDefaultOutput(false);
    h.clock->advance(0.001);
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
    ASSERT_FALSE(reported.isEmpty());
    const double position = reported.front();
    EXPECT_NEAR(position, heard, 0.002);
    h.output->changeDefaultOutput();
    // 0.17 s after the second change the player is still waiting, and by 0.27 s it plays again.
    // The restart delay lies between the two checks.
    h.clock->advance(0.17);
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
    h.clock->advance(0.1);
    EXPECT_EQ(h.player->state(), PlaybackState::playing);
    // The restart queues audio from the position reported at the change, so nothing is skipped or
    // repeated.
    EXPECT_NEAR(h.player->outputSchedule().queued().front().offset, position, 1e-9);
    EXPECT_EQ(h.engine->synthesizeCalls, calls) << "played on from the cache";

    // A pause inside the delay cancels the restart; a change while paused does nothing.
    h.output->changeDefaultOutput();
    // Shorter than the restart delay, so the pause arrives while the restart is still pending.
    h.clock->advance(0.05);
    h.player->pause();
    h.clock->advance(1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    h.output->changeDefaultOutput();
    h.clock->advance(1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
}

TEST(RouteRecoveryTest, ConfigurationChangesAndFailedRestarts)
{
    PlayerHarness h;
    playing(h, 4);
    const auto generation = h.player->generation();
    // The signal alone is not enough: as long as the engine runs, playback is not restarted.
    Q_EMIT h.output->configurationChanged();
    h.clock->advance(0.5);
    EXPECT_EQ(h.player->generation(), generation) << "the engine still runs";

    h.output->stopEngineForConfigurationChange();
    // Set before the clock moves, so the restart that follows the stop finds an output that
    // refuses to start.
    h.output->setFailsStart(true);
    h.clock->advance(0.5);
    EXPECT_EQ(h.player->state(), PlaybackState::failed);
    EXPECT_EQ(h.player->lastSpeechFailure()->stage, SpeechFailureStage::audioActivation);
}

TEST(SystemSleepTest, SleepAndWake)
{
    PlayerHarness h;
    playing(h, 20);
    sleepMonitor(h).sleep();
    h.clock->advance(0.01);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    EXPECT_TRUE(h.player->systemIsSleeping());
    h.player->play();
    EXPECT_EQ(h.player->state(), PlaybackState::paused) << "play is ignored while asleep";
    sleepMonitor(h).wake();
    h.clock->advance(1);
    // Wake resumes playback because the player was playing when sleep began. The play() call made
    // during sleep had no effect.
    EXPECT_EQ(h.player->state(), PlaybackState::playing);

    h.player->pause();
    sleepMonitor(h).sleep();
    h.clock->advance(0.01);
    sleepMonitor(h).wake();
    h.clock->advance(1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused) << "paused before sleep stays paused";

    // A timer that ran out during sleep fires at wake, and playback stays paused.
    h.player->play();
    h.clock->advance(1);
    h.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    sleepMonitor(h).sleep();
    h.clock->advance(0.01);
    // 1000 s is more than the timer's 900 s, so the deadline has passed by the time the system
    // wakes. The expired timer takes precedence over resuming.
    h.clock->advance(1000);
    sleepMonitor(h).wake();
    h.clock->advance(1);
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
}

} // namespace
} // namespace lumavoce
