#include "audio_output_contract.h"

#include "foundation/thread_context.h"

#include <QCoreApplication>
#include <QThread>

namespace lumavoce {

namespace {

QList<float> tone(qsizetype frames)
{
    return QList<float>(frames, 0.5f);
}

// Completions are carried to the GUI thread, as the player does, and recorded there with the
// frame heard at that moment.
struct CompletionLog {
    std::vector<int> order;
    std::vector<qint64> heardAt;
    bool allOnGuiThread = true;
};

AudioOutputEngine::Callback recordCompletion(AudioOutputEngine& engine, std::shared_ptr<CompletionLog> log, int tag)
{
    QObject* gui = detail::currentThreadContext();
    return [&engine, log, tag, gui] {
        detail::postTo(gui, [&engine, log, tag] {
            log->allOnGuiThread = log->allOnGuiThread && QThread::currentThread() == qApp->thread();
            log->order.push_back(tag);
            log->heardAt.push_back(engine.playedFrame().value_or(-1));
        });
    };
}

} // namespace

TEST_P(AudioOutputContractTest, CompletionsArriveInPlayOrderOnTheGuiThreadAndNeverEarly)
{
    ASSERT_TRUE(engine().start());
    auto log = std::make_shared<CompletionLog>();
    ASSERT_TRUE(engine().schedule(0, tone(2400), recordCompletion(engine(), log, 0)));
    ASSERT_TRUE(engine().schedule(2400, tone(4800), recordCompletion(engine(), log, 1)));
    ASSERT_TRUE(engine().schedule(7200, tone(2400), recordCompletion(engine(), log, 2)));
    EXPECT_FALSE(engine().playedFrame()) << "nothing rendered before play";
    engine().play();
    harness->advance(0.15);
    EXPECT_EQ(log->order, (std::vector<int>{0})) << "only the first 0.1 s buffer has played";
    harness->advance(0.5);
    EXPECT_EQ(log->order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(log->allOnGuiThread);
    const std::vector<qint64> ends{2400, 7200, 9600};
    for (std::size_t i = 0; i < log->heardAt.size(); ++i)
        EXPECT_GE(log->heardAt[i], ends[i]) << "completion " << i << " arrived before its last frame was heard";
}

TEST_P(AudioOutputContractTest, TimelineAdvancesOnlyWhileRunningAndPlaying)
{
    ASSERT_TRUE(engine().start());
    ASSERT_TRUE(engine().schedule(0, tone(24000), {}));
    harness->advance(0.1);
    EXPECT_FALSE(engine().playedFrame()) << "the node does not play yet";
    engine().play();
    harness->advance(0.2);
    const qint64 atPause = engine().playedFrame().value_or(-1);
    EXPECT_GT(atPause, 0);
    engine().pauseEngine();
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(engine().playedFrame());
    harness->advance(0.2);
    ASSERT_TRUE(engine().start());
    const qint64 resumed = engine().playedFrame().value_or(-1);
    EXPECT_GE(resumed, atPause);
    EXPECT_LT(resumed, atPause + 2400) << "a paused engine keeps its place";
}

TEST_P(AudioOutputContractTest, StopDropsBuffersAndRewindsTheTimeline)
{
    ASSERT_TRUE(engine().start());
    auto log = std::make_shared<CompletionLog>();
    ASSERT_TRUE(engine().schedule(0, tone(48000), recordCompletion(engine(), log, 0)));
    engine().play();
    harness->advance(0.1);
    engine().stop();
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_FALSE(engine().playedFrame());
    harness->advance(0.05);
    EXPECT_EQ(log->order, (std::vector<int>{0})) << "a dropped buffer still reports once";

    // After a stop the timeline starts again at 0.
    ASSERT_TRUE(engine().schedule(0, tone(2400), recordCompletion(engine(), log, 1)));
    engine().play();
    harness->advance(0.2);
    EXPECT_EQ(log->order, (std::vector<int>{0, 1}));
}

TEST_P(AudioOutputContractTest, LateBufferPlaysWholeAndGapsAreSilence)
{
    ASSERT_TRUE(engine().start());
    auto log = std::make_shared<CompletionLog>();
    engine().play();
    ASSERT_TRUE(engine().schedule(0, tone(1200), recordCompletion(engine(), log, 0)));
    harness->advance(0.2);
    const qint64 now = engine().playedFrame().value_or(0);
    EXPECT_GE(now, 4800);
    // Scheduled in the past: it plays whole, from now on, so its completion takes its full length.
    ASSERT_TRUE(engine().schedule(1200, tone(4800), recordCompletion(engine(), log, 1)));
    harness->advance(0.1);
    EXPECT_EQ(log->order, (std::vector<int>{0}));
    harness->advance(0.2);
    EXPECT_EQ(log->order, (std::vector<int>{0, 1}));
    EXPECT_GE(log->heardAt.back(), now + 4800);
}

} // namespace lumavoce
