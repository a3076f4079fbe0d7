/*
 * Tests how the player queues buffers on its output and turns their completions and the play head
 * into position, state and buffered time. A test loads a plan with startPlaying, queues audio by
 * hand with schedule, starts the sound with beginPlayback, and then moves the harness clock by
 * chosen steps. startPlaying must come first because it opens the output. Chunks, completions,
 * waiters and the ticker carry the generation of their run, which lets the player tell a current
 * call from a stale one.
 */
#include "player_harness.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

QList<float> audio(double seconds)
{
    // The output runs at 24000 samples a second, so 0.1 s makes the 2400 frames seen in the checks
    // below.
    return QList<float>(qsizetype(seconds * 24000), 0.2f);
}

// A plan of `count` segments of exactly 1 s each, loaded and wanting playback, with the output
// open: what a pipeline run sees before its first buffer. The run itself stays in the engine's
// preparation, so the test schedules by hand.
void startPlaying(PlayerHarness& h, qint64 count, qint64 index = 0)
{
    h.engine->prepareDelay = 1e9;
    h.player->load({.plan = makePlan(count), .startIndex = index, .fallbackEngine = h.fallback});
    // Every segment counts as 1 s on the timeline, however long its buffer is. Elapsed time is
    // then simply index plus offset: segment 8 at 0.4 gives 8.4.
    h.player->m_durationTimeline.durations = QList<double>(count, 1.0);
    h.player->play();
    ASSERT_TRUE(h.player->outputSchedule().activate());
}

void schedule(PlayerHarness& h, qint64 index, double seconds, double offset = 0)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on after it.
    ASSERT_TRUE(h.player->scheduleChunk(audio(seconds), index, h.player->generation(), offset));
}

void beginPlayback(PlayerHarness& h)
{
    // The output is started and the state set by hand, because the run that would do both is held
    // in preparation.
    h.output->play();
    h.player->setState(PlaybackState::playing);
}

TEST(AudioOutputTest, BuffersStartBackToBackAfterAStopAndAheadOfTheRenderedFrame)
{
    PlayerHarness h;
    startPlaying(h, 4);
    schedule(h, 0, 0.1);
    schedule(h, 1, 0.1);
    EXPECT_EQ(h.player->outputSchedule().queued()[0].startFrame, 0) << "the first buffer after a stop";
    EXPECT_EQ(h.player->outputSchedule().queued()[1].startFrame, 2400);
    beginPlayback(h);
    h.clock->advance(0.25);
    ASSERT_TRUE(h.player->outputSchedule().queued().isEmpty());
    // The two buffers last 0.2 s, so after 0.25 s the queue has run dry while the node keeps
    // rendering. A new buffer then starts 512 frames ahead of the rendered frame, not at frame
    // 4800 where the last one ended.
    const qint64 rendered = *h.output->playedFrame();
    schedule(h, 2, 0.1);
    EXPECT_EQ(h.player->outputSchedule().queued()[0].startFrame, rendered + 512)
        << "a playing node with an empty queue";

    PlayerHarness later;
    startPlaying(later, 4);
    schedule(later, 0, 0.1);
    beginPlayback(later);
    later.clock->advance(0.05);
    // The completion is reported early, at 0.05 s or 1200 frames. 1200 + 512 = 1712 lies before
    // 2400, where the first buffer ends, so the later frame wins and the buffers do not overlap.
    later.player->handleBufferCompletion(0, later.player->generation());
    schedule(later, 1, 0.1);
    EXPECT_EQ(later.player->outputSchedule().queued()[0].startFrame, 2400)
        << "nextFrame is later than the rendered frame + 512";
}

TEST(AudioOutputTest, RefusedChunksQueueNothing)
{
    struct Case {
        const char* name;
        QList<float> samples;
        bool outputFails;
        ContinuousPlayer::ScheduleError expected;
    };
    const QList<Case> cases{
        {"no samples", {}, false, SpeechError::noAudio},
        {"output refuses", audio(0.1), true, AudioOutputError::schedulingFailed},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        startPlaying(h, 3);
        schedule(h, 0, 0.1);
        h.output->setFailsSchedule(c.outputFails);
        auto scheduled = h.player->scheduleChunk(c.samples, 1, h.player->generation(), 0);
        ASSERT_FALSE(scheduled) << c.name;
        EXPECT_EQ(scheduled.error(), c.expected) << c.name;
        // A refused chunk must leave the queue and the next start frame untouched, or the
        // following chunk would begin after a hole.
        EXPECT_EQ(h.player->outputSchedule().queued().size(), 1) << c.name;
        EXPECT_EQ(h.player->outputSchedule().nextFrame(), 2400) << c.name;
    }
}

TEST(AudioOutputTest, CompletionsMoveThePositionOnlyForTheCurrentRun)
{
    PlayerHarness h;
    startPlaying(h, 10, 6);
    schedule(h, 6, 0.1);
    schedule(h, 7, 0.1);
    schedule(h, 8, 0.1, 0.4);
    const auto stale = h.player->generation() - 1;
    h.player->handleBufferCompletion(7, stale);
    EXPECT_EQ(h.player->outputSchedule().queued().size(), 3) << "an old run's completion changes nothing";
    EXPECT_EQ(h.player->segmentIndex(), 6);

    int reports = 0;
    h.player->onPosition = [&](qint64, double) { ++reports; };
    // Completing segment 7 also removes segment 6, queued before it. The position then comes from
    // the record now in front, segment 8 with its offset of 0.4, and is reported once, not once
    // per removed buffer.
    h.player->handleBufferCompletion(7, h.player->generation());
    ASSERT_EQ(h.player->outputSchedule().queued().size(), 1);
    EXPECT_EQ(h.player->outputSchedule().queued()[0].index, 8);
    EXPECT_EQ(h.player->segmentIndex(), 8);
    EXPECT_EQ(h.player->segmentOffset(), 0.4);
    EXPECT_EQ(h.player->elapsed(), 8.4);
    EXPECT_EQ(reports, 1);
}

TEST(AudioOutputTest, LastSegmentCompletesTheBook)
{
    PlayerHarness h;
    startPlaying(h, 3, 2);
    h.player->setSleepTimerOption(SleepTimerOption::endOfChapter);
    // Segment 2 lies in the last chapter, with no later chapter start to stop at. The end of the
    // book therefore completes playback, and the sleep timer is switched off along with it.
    h.player->setChapterStartSegmentIndices({0, 1});
    h.player->refreshEndOfChapterStopIndex(2);
    int completions = 0;
    h.player->onBookCompleted = [&] { ++completions; };
    schedule(h, 2, 0.5);
    beginPlayback(h);
    h.clock->advance(1.0);
    EXPECT_EQ(h.player->state(), PlaybackState::completed);
    EXPECT_EQ(h.player->segmentIndex(), 2);
    EXPECT_EQ(h.player->segmentOffset(), 1.0) << "the segment's timeline duration";
    EXPECT_EQ(h.player->elapsed(), h.player->duration());
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_EQ(h.player->bufferedSeconds(), 0);
    EXPECT_FALSE(h.output->isRunning());
    // More time after the end must not report the completion a second time.
    h.clock->advance(1.0);
    EXPECT_EQ(completions, 1);
}

TEST(AudioOutputTest, DryQueueCountsUnderrunsOnlyWhenPlaybackIsWanted)
{
    for (bool wanted : {true, false}) {
        PlayerHarness h;
        startPlaying(h, 5);
        // Starting a run this way leaves playback unwanted, as the next check confirms. The dry
        // queue then moves the position on without counting an underrun or changing the state.
        if (!wanted)
            h.player->start(0, 0, {});
        ASSERT_EQ(h.player->wantsPlayback(), wanted);
        schedule(h, 0, 0.1);
        beginPlayback(h);
        h.clock->advance(0.2);
        EXPECT_EQ(h.player->segmentIndex(), 1) << wanted;
        EXPECT_EQ(h.player->segmentOffset(), 0) << wanted;
        EXPECT_EQ(h.player->underrunCount(), wanted ? 1 : 0) << wanted;
        EXPECT_EQ(h.player->state(), wanted ? PlaybackState::preparing : PlaybackState::playing) << wanted;
        // The output still plays a buffer queued while the player is preparing, so its end counts
        // as a second underrun.
        schedule(h, 1, 0.1);
        h.clock->advance(0.2);
        EXPECT_EQ(h.player->underrunCount(), wanted ? 2 : 0) << wanted << ": one per dry completion";
        EXPECT_EQ(h.player->segmentIndex(), 2) << wanted;
    }
}

TEST(AudioOutputTest, ChapterEndPausesAtTheNextChapter)
{
    PlayerHarness h;
    startPlaying(h, 6, 1);
    h.player->setSleepTimerOption(SleepTimerOption::endOfChapter);
    h.player->setChapterStartSegmentIndices({0, 3});
    h.player->refreshEndOfChapterStopIndex(1);
    // Segment 1 belongs to the chapter starting at 0, so the stop lies at the next start, 3. When
    // segments 1 and 2 have played, the empty queue means a pause at segment 3 and not an
    // underrun.
    ASSERT_EQ(h.player->sleepTimer().chapterStopIndex(), 3);
    schedule(h, 1, 0.1);
    schedule(h, 2, 0.1);
    beginPlayback(h);
    h.clock->advance(0.3);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    EXPECT_EQ(h.player->segmentIndex(), 3);
    EXPECT_EQ(h.player->segmentOffset(), 0);
    EXPECT_EQ(h.player->elapsed(), 3);
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_EQ(h.player->underrunCount(), 0);
    EXPECT_TRUE(h.player->outputSchedule().queued().isEmpty());
}

TEST(AudioOutputTest, PositionFromThePlayHead)
{
    PlayerHarness h;
    startPlaying(h, 4);
    schedule(h, 0, 0.1);
    beginPlayback(h);
    h.clock->advance(0.15);
    ASSERT_TRUE(h.player->outputSchedule().queued().isEmpty());
    schedule(h, 1, 0.5, 0.2);
    const qint64 gapEnd = h.player->outputSchedule().queued()[0].startFrame;
    h.player->updatePosition();
    const double before = h.player->bufferedSeconds();
    // The new buffer starts 512 frames after the rendered one, and 0.01 s moves the head by 240
    // frames, so it is still in the silence before the buffer.
    h.clock->advance(0.01);
    ASSERT_LT(*h.output->playedFrame(), gapEnd) << "still in the gap";
    h.player->updatePosition();
    EXPECT_EQ(h.player->segmentIndex(), 1) << "set by the dry completion";
    EXPECT_EQ(h.player->segmentOffset(), 0) << "a frame in a gap keeps the offset";
    EXPECT_LT(h.player->bufferedSeconds(), before);

    h.clock->advance(0.1);
    h.player->updatePosition();
    // Inside a buffer the offset is the one it was scheduled with, 0.2, plus the frames played
    // since its start divided by the sample rate.
    EXPECT_NEAR(h.player->segmentOffset(), 0.2 + double(*h.output->playedFrame() - gapEnd) / 24000, 1e-9);

    h.output->stopEngineForConfigurationChange();
    h.player->updatePosition();
    // With the engine stopped there is no play head to subtract, so the buffer counts in full: 0.5
    // s, though part of it has been played.
    EXPECT_NEAR(h.player->bufferedSeconds(), 0.5, 1e-9) << "a stopped engine: the queued frames";
}

TEST(AudioOutputTest, TickerCapsElapsedAndTheCompletionDoesNot)
{
    PlayerHarness h;
    startPlaying(h, 3);
    // The timeline is 1.5 s long, but segment 1 is scheduled at offset 2.0, which gives 0.5 + 2.0
    // = 2.5 s elapsed. The completion at 0.1 s shows that value, and the first tick, a quarter of
    // a second in, cuts it to 1.5.
    h.player->m_durationTimeline.durations = {0.5, 0.5, 0.5};
    schedule(h, 0, 0.1);
    schedule(h, 1, 1.0, 2.0);
    beginPlayback(h);
    h.player->startTicker(h.player->generation());
    h.clock->advance(0.15);
    EXPECT_EQ(h.player->segmentIndex(), 1);
    EXPECT_GT(h.player->elapsed(), 1.5) << "the completion takes the record's offset as it is";
    h.clock->advance(0.3);
    EXPECT_EQ(h.player->elapsed(), 1.5) << "ticks never pass the duration";
}

TEST(AudioOutputTest, BufferWaiterWakesAtTheResumeThreshold)
{
    for (bool lowPower : {false, true}) {
        PlayerHarness h;
        h.power->lowPowerMode = lowPower;
        startPlaying(h, 3);
        schedule(h, 0, 20);
        int woken = 0;
        h.player->registerBufferWaiter([&] { ++woken; }, h.player->generation(), {});
        h.player->updatePosition();
        EXPECT_EQ(woken, lowPower ? 0 : 1) << lowPower << ": 20 s buffered";
        beginPlayback(h);
        // Of the 20 s, 8.1 s are left here, just above the low-power limit. The next 0.2 s bring
        // it to 7.9 s and wake the waiter. In normal mode it was woken at 20 s already and must
        // not be called again.
        h.clock->advance(11.9);
        EXPECT_EQ(woken, lowPower ? 0 : 1) << lowPower;
        h.clock->advance(0.2);
        h.player->updatePosition();
        EXPECT_EQ(woken, 1) << lowPower << ": 8 s or less";
    }

    PlayerHarness h;
    startPlaying(h, 2);
    int woken = 0;
    h.player->registerBufferWaiter([&] { ++woken; }, h.player->generation() - 1, {});
    EXPECT_EQ(woken, 1) << "a stale run is resumed at once";
    h.player->registerBufferWaiter([&] { ++woken; }, h.player->generation(), {});
    h.player->stop();
    EXPECT_EQ(woken, 2) << "every stop of the pipeline wakes it";
}

TEST(AudioOutputTest, StoppedEngineHandsTheCompletionToRouteRecovery)
{
    PlayerHarness h;
    startPlaying(h, 4);
    schedule(h, 0, 0.1);
    schedule(h, 1, 0.1);
    beginPlayback(h);
    h.output->stopEngineForConfigurationChange();
    const auto generation = h.player->generation();
    // With a running engine this completion would move the position to segment 1. As the engine
    // has stopped, the position stays at 0 and a new generation begins, so late completions of the
    // old run no longer count.
    h.player->handleBufferCompletion(0, generation);
    EXPECT_NE(h.player->generation(), generation) << "route recovery tore the output down";
    EXPECT_TRUE(h.player->outputSchedule().queued().isEmpty());
    EXPECT_EQ(h.player->segmentIndex(), 0);
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
}

TEST(AudioOutputTest, TickerReportsFourTimesASecondUntilStopped)
{
    PlayerHarness h;
    startPlaying(h, 40);
    // The buffer outlasts the 10 s measured, so no completion adds a report and 10 × 4 ticks give
    // 40. The offset reaches 10 although the segment counts as 1 s on the timeline, so it is not
    // cut at the segment's duration.
    schedule(h, 0, 12.0);
    beginPlayback(h);
    int reports = 0;
    h.player->onPosition = [&](qint64, double) { ++reports; };
    h.player->startTicker(h.player->generation());
    h.clock->advance(10);
    EXPECT_EQ(reports, 40);
    EXPECT_NEAR(h.player->segmentOffset(), 10, 1e-9);
    h.player->stop();
    reports = 0;
    h.clock->advance(2);
    EXPECT_EQ(reports, 0);
}

} // namespace
} // namespace lumavoce
