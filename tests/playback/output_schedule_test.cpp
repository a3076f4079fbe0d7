/*
 * Runs an OutputSchedule against a virtual output and clock, so a test decides how much audio has
 * played. The fixture activates the schedule, add() queues constant samples, and each completion
 * callback appends its index to `played`. The tests then advance the clock and compare frame
 * numbers from queued(), nextFrame() and heard(). Lengths convert at 24000 frames a second, so 0.1
 * s is 2400 frames.
 */
#include "platform/audio/virtual_audio_output.h"
#include "platform/clock/virtual_clock.h"
#include "playback/output_schedule.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

QList<float> audio(double seconds)
{
    return QList<float>(qsizetype(seconds * 24000), 0.2f);
}

struct ScheduleFixture {
    ScheduleFixture() { EXPECT_TRUE(schedule.activate()); }

    void add(qint64 index, double seconds, double offset = 0)
    {
        // A failed ASSERT_TRUE returns from add() only, and the calling test goes on. The callback
        // captures `this`, so the fixture must outlive the audio it queued.
        ASSERT_TRUE(schedule.schedule(audio(seconds), index, offset, [this, index] { played.append(index); }));
    }

    VirtualClock clock;
    // Members are built in declaration order: the output needs the clock and the schedule needs
    // the output, so this order has to stay.
    std::shared_ptr<VirtualAudioOutput> output = std::make_shared<VirtualAudioOutput>(clock);
    OutputSchedule schedule{output};
    QList<qint64> played;
};

TEST(OutputScheduleTest, BuffersFollowEachOtherAndStartAheadOfTheFramePlayed)
{
    ScheduleFixture f;
    f.add(0, 0.1);
    f.add(1, 0.1, 0.3);
    // The second buffer starts at frame 2400, where the first ends. Its offset of 0.3 is a place
    // within the segment and does not move the start frame.
    EXPECT_EQ(f.schedule.queued(), (QList<QueuedSegment>{{0, 0, 2400, 0}, {1, 2400, 2400, 0.3}}));
    EXPECT_EQ(f.schedule.nextFrame(), 4800);
    f.output->play();
    // 0.25 s outlasts the 0.2 s queued, so both callbacks have run and the output has no audio
    // left.
    f.clock.advance(0.25);
    EXPECT_EQ(f.played, (QList<qint64>{0, 1}));
    f.schedule.dropPlayedThrough(1);
    ASSERT_TRUE(f.schedule.queued().isEmpty());
    const qint64 playing = *f.output->playedFrame();
    f.add(2, 0.1);
    // The next buffer is placed ahead of the frame being played, not at the old end of 4800, which
    // has already gone by.
    EXPECT_EQ(f.schedule.queued().front().startFrame, playing + OutputSchedule::schedulingLeadFrames);

    f.schedule.stop();
    EXPECT_TRUE(f.schedule.queued().isEmpty());
    EXPECT_EQ(f.schedule.nextFrame(), 0);
    EXPECT_FALSE(f.output->isPlaying());
    EXPECT_EQ(f.output->log().count(QStringLiteral("stop")), 1);

    VirtualClock clock;
    auto untouched = std::make_shared<VirtualAudioOutput>(clock);
    OutputSchedule idle(untouched);
    idle.stop();
    EXPECT_TRUE(untouched->log().isEmpty()) << "an output never activated is left alone";
    EXPECT_FALSE(idle.stoppedUnderneath());
}

TEST(OutputScheduleTest, RefusedAudioQueuesNothing)
{
    struct Case {
        const char* name;
        QList<float> samples;
        bool outputFails;
        OutputSchedule::ScheduleError expected;
    };
    const QList<Case> cases{
        {"no samples", {}, false, SpeechError::noAudio},
        {"output refuses", audio(0.1), true, AudioOutputError::schedulingFailed},
    };
    for (const Case& c : cases) {
        ScheduleFixture f;
        // One accepted buffer comes first, so a refusal that disturbed the queue or the next frame
        // would show against 1 and 2400.
        f.add(0, 0.1);
        f.output->setFailsSchedule(c.outputFails);
        auto scheduled = f.schedule.schedule(c.samples, 1, 0, [] {});
        ASSERT_FALSE(scheduled) << c.name;
        EXPECT_EQ(scheduled.error(), c.expected) << c.name;
        EXPECT_EQ(f.schedule.queued().size(), 1) << c.name;
        EXPECT_EQ(f.schedule.nextFrame(), 2400) << c.name;
    }
}

TEST(OutputScheduleTest, HeardPlaceAndBufferedSeconds)
{
    ScheduleFixture f;
    f.add(0, 0.1);
    f.output->play();
    f.clock.advance(0.15);
    f.schedule.dropPlayedThrough(0);
    f.add(1, 0.5, 0.2);
    // The first buffer ended at 0.1 s and the clock stands at 0.15 s, so the new one leaves a gap
    // before its first frame. The buffered time counts that gap too, up to nextFrame().
    const qint64 gapEnd = f.schedule.queued().front().startFrame;
    const OutputSchedule::Heard inGap = f.schedule.heard();
    EXPECT_FALSE(inGap.place) << "a frame in a gap is no place";
    EXPECT_NEAR(inGap.bufferedSeconds, double(f.schedule.nextFrame() - *f.output->playedFrame()) / 24000, 1e-9);

    f.clock.advance(0.1);
    const OutputSchedule::Heard playing = f.schedule.heard();
    ASSERT_TRUE(playing.place);
    EXPECT_EQ(playing.place->index, 1);
    EXPECT_NEAR(playing.place->offset, 0.2 + double(*f.output->playedFrame() - gapEnd) / 24000, 1e-9);

    EXPECT_FALSE(f.schedule.stoppedUnderneath());
    f.output->stopEngineForConfigurationChange();
    EXPECT_TRUE(f.schedule.stoppedUnderneath());
    const OutputSchedule::Heard stopped = f.schedule.heard();
    EXPECT_FALSE(stopped.place);
    // With no running output the measure is the 12000 queued frames, 0.5 s, although part of them
    // had been played.
    EXPECT_NEAR(stopped.bufferedSeconds, 0.5, 1e-9) << "a stopped output: the queued frames";
}

TEST(OutputScheduleTest, TheWaiterRunsOnceWhenResumed)
{
    ScheduleFixture f;
    int first = 0;
    int second = 0;
    f.schedule.holdWaiter([&] { ++first; });
    f.schedule.holdWaiter([&] { ++second; });
    f.schedule.resumeWaiter();
    f.schedule.resumeWaiter();
    EXPECT_EQ(first, 0) << "replaced before it ran";
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace lumavoce
