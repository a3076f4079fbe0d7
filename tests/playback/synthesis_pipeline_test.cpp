#include "player_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

TTSAudioChunk seconds(double length)
{
    return TTSAudioChunk{QList<float>(qsizetype(std::llround(length * 24000)), 0.1f), 24000};
}

void loadPlan(PlayerHarness& h, qint64 count, TTSEngineRef fallback = nullptr, qint64 index = 0, double offset = 0)
{
    h.player->load(
        {.plan = makePlan(count), .startIndex = index, .startOffset = offset, .fallbackEngine = std::move(fallback)});
}

// Schedules recorded by the output before its first "play", as segment lengths in frames.
QStringList openingLog(const VirtualAudioOutput& output)
{
    QStringList opening;
    for (const QString& line : output.log()) {
        if (line == QLatin1String("play"))
            break;
        if (line.startsWith(QLatin1String("schedule")))
            opening.append(line.section(u' ', 2));
    }
    return opening;
}

TEST(SynthesisPipelineTest, WatermarksFollowTheEngineSpeed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        qint64 samples;
        double rate;
        double synthesis;
        SynthesisPipeline::Watermarks expected;
    };
    const QList<Case> cases{
        {"10 s in 5 s", 240000, 24000, 5, {30, 50}},
        {"10 s in 12 s", 240000, 24000, 12, {45, 65}},
        {"0.05 s counts as 0.1 s", 1200, 24000, 0.1, {45, 65}},
        {"not a number", 240000, 24000, nan, {30, 50}},
        {"no rate", 100, 0, 1, {45, 65}},
        {"10 s in 8 s", 240000, 24000, 8, {36, 56}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SynthesisPipeline::watermarksFor(c.samples, c.rate, c.synthesis), c.expected) << c.name;
}

TEST(SynthesisPipelineTest, OpeningAudioIsHeldThenScheduledTogether)
{
    struct Case {
        const char* name;
        qint64 count;
        QList<double> lengths;
        QStringList opening;
    };
    const QList<Case> cases{
        {"three 1 s segments", 5, {1, 1, 1, 1, 1}, {"24000", "24000", "24000"}},
        {"5 s then 2 s", 5, {5, 2, 1, 1, 1}, {"120000", "48000"}},
        {"7 s goes at once", 5, {7, 1, 1, 1, 1}, {"168000"}},
        {"a one-segment plan", 1, {1}, {"24000"}},
        {"the run's last segment releases", 2, {1, 1}, {"24000", "24000"}},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        for (double length : c.lengths)
            h.engine->enqueue({0.5, seconds(length)});
        loadPlan(h, c.count);
        h.player->play();
        h.clock->advance(0.2);
        EXPECT_EQ(h.player->state(), PlaybackState::preparing) << c.name;
        h.clock->advance(5);
        EXPECT_EQ(openingLog(*h.output), c.opening) << c.name;
        EXPECT_TRUE(h.output->log().contains(QStringLiteral("play"))) << c.name;
        ASSERT_TRUE(h.player->firstScheduledBufferLatency()) << c.name;
        EXPECT_NEAR(*h.player->firstScheduledBufferLatency(), 0.5 * c.opening.size(), 0.01) << c.name;
    }
}

TEST(SynthesisPipelineTest, ReadsAWholePlanToTheEnd)
{
    PlayerHarness h;
    int completions = 0;
    h.player->onBookCompleted = [&] { ++completions; };
    loadPlan(h, 6);
    h.player->play();
    h.clock->advance(30);
    EXPECT_EQ(h.player->state(), PlaybackState::completed);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(h.engine->synthesizeCalls, 6);
    EXPECT_EQ(h.engine->prepareCalls, 1);
    EXPECT_EQ(h.player->elapsed(), h.player->duration());
    EXPECT_EQ(h.player->underrunCount(), 0);
}

TEST(SynthesisPipelineTest, BackPressureStopsAtTheHighWatermarkAndResumesAtTheLow)
{
    // 4 s segments made at once: a fast engine, so 30 and 50 s (16 and 8 s when limited).
    for (bool limited : {false, true}) {
        PlayerHarness h;
        h.power->lowPowerMode = limited;
        for (int i = 0; i < 60; ++i)
            h.engine->enqueue({0, seconds(4)});
        loadPlan(h, 60);
        h.player->play();
        h.clock->advance(1);
        const double stop = limited ? 16 : 50;
        const double resume = limited ? 8 : 30;
        EXPECT_GE(h.player->bufferedSeconds(), stop - 1) << limited << ": filled, then 1 s played";
        EXPECT_LT(h.player->bufferedSeconds(), stop + 4) << limited;
        // Drain to just above the resume threshold: nothing new is asked for.
        const int calls = h.engine->synthesizeCalls;
        h.clock->advance(h.player->bufferedSeconds() - resume - 0.5);
        EXPECT_EQ(h.engine->synthesizeCalls, calls) << limited;
        h.clock->advance(1);
        EXPECT_GT(h.engine->synthesizeCalls, calls) << limited;
    }
}

TEST(SynthesisPipelineTest, StartOffsetPastTheMeasuredLengthKeepsTheLastMoment)
{
    PlayerHarness h;
    h.engine->enqueue({0, seconds(2)});
    loadPlan(h, 3, nullptr, 0, 100);
    h.player->play();
    h.clock->advance(0.01);
    ASSERT_FALSE(h.player->outputSchedule().queued().isEmpty());
    EXPECT_NEAR(h.player->outputSchedule().queued().front().offset, 1.95, 1e-9);
    EXPECT_EQ(h.player->outputSchedule().queued().front().frames, 1200);
}

TEST(SynthesisPipelineTest, AudioScheduledWithoutPlaybackWantedLeavesTheNodeIdle)
{
    PlayerHarness h;
    h.engine->enqueue({1, seconds(8)});
    loadPlan(h, 3);
    h.player->play();
    h.clock->advance(0.5);
    h.player->m_wantsPlayback = false;
    h.clock->advance(0.6);
    EXPECT_FALSE(h.player->outputSchedule().queued().isEmpty());
    EXPECT_FALSE(h.output->isPlaying());
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
    EXPECT_FALSE(h.player->firstScheduledBufferLatency());
}

TEST(SynthesisPipelineTest, StopsAndCancellations)
{
    // A stop while the run waits for room ends it without touching the state.
    {
        PlayerHarness h;
        h.engine->secondsPerCharacter = 0;
        for (int i = 0; i < 40; ++i)
            h.engine->enqueue({0.1, seconds(10)});
        loadPlan(h, 40);
        h.player->play();
        h.clock->advance(5);
        const int calls = h.engine->synthesizeCalls;
        h.player->stop();
        h.clock->advance(60);
        EXPECT_EQ(h.player->state(), PlaybackState::stopped);
        EXPECT_EQ(h.engine->synthesizeCalls, calls);
        EXPECT_FALSE(h.player->lastSpeechFailure());
    }
    // The engine reports its synthesis cancelled: pause in place, keeping the current audio.
    {
        PlayerHarness h;
        h.engine->enqueue({0, seconds(7)});
        h.engine->enqueue({0.5, EngineError(CancellationError{})});
        loadPlan(h, 4);
        h.player->play();
        h.clock->advance(1);
        EXPECT_EQ(h.player->state(), PlaybackState::paused);
        EXPECT_FALSE(h.player->lastSpeechFailure());
        EXPECT_EQ(h.player->segmentIndex(), 0);
        EXPECT_GT(h.player->segmentOffset(), 0.4);
        ASSERT_EQ(h.player->synthesisCache().entries().size(), 1);
        EXPECT_EQ(h.player->synthesisCache().entries().front().key.segmentIndex, 0);
    }
}

TEST(SynthesisPipelineTest, EndOfChapterLimitEndsTheRun)
{
    PlayerHarness h;
    loadPlan(h, 8);
    h.player->setChapterStartSegmentIndices({0, 3, 6});
    h.player->setSleepTimerOption(SleepTimerOption::endOfChapter);
    h.player->play();
    h.clock->advance(2);
    EXPECT_EQ(h.engine->synthesizeCalls, 3);
    EXPECT_EQ(h.player->outputSchedule().queued().back().index, 2);
}

TEST(SynthesisPipelineTest, RestartsNeverOverlapEngineCallsOrLeakIntoTheNewRun)
{
    for (bool synthesizeEndsPrepare : {true, false}) {
        PlayerHarness h;
        h.engine->synthesizeEndsRunningPrepare = synthesizeEndsPrepare;
        h.engine->prepareDelay = 2;
        h.engine->defaultDelay = 0.3;
        QList<PlaybackState> states;
        QObject::connect(h.player.get(), &ContinuousPlayer::stateChanged, [&] { states.append(h.player->state()); });
        loadPlan(h, 10);
        states.clear();
        h.player->play();
        h.clock->advance(0.5);
        h.player->jumpToSegment(4);
        h.clock->advance(0.1);
        h.player->play();
        h.player->jumpToSegment(6);
        h.clock->advance(10);
        EXPECT_FALSE(states.contains(PlaybackState::paused)) << synthesizeEndsPrepare;
        EXPECT_FALSE(h.player->lastSpeechFailure()) << synthesizeEndsPrepare;
        EXPECT_EQ(h.player->state(), PlaybackState::playing) << synthesizeEndsPrepare;
        EXPECT_EQ(h.engine->requests.front().text, makePlan(10).segments[6].spokenText) << synthesizeEndsPrepare;
        for (const QueuedSegment& record : h.player->outputSchedule().queued())
            EXPECT_GE(record.index, 6) << synthesizeEndsPrepare;
        EXPECT_GE(h.player->segmentIndex(), 6) << synthesizeEndsPrepare;
    }
}

// Failures: the record, the message and the switch to the fallback voice.

TEST(PlaybackFailureTest, RecordsNameThePageAndThePassage)
{
    PlayerHarness h;
    EXPECT_EQ(
        h.player->makeFailureRecord(SpeechFailureStage::engineSynthesis, SpeechFailureReason::noAudio, 4).pageNumber, 1)
        << "no plan";
    loadPlan(h, 20);
    struct Case {
        qint64 index;
        qint64 current;
        qint64 page;
        qint64 passage;
    };
    const QList<Case> cases{{11, 0, 6, 12}, {25, 3, 2, 4}, {-1, 5, 3, 6}, {40, -2, 1, 1}};
    for (const Case& c : cases) {
        h.player->setSegmentIndex(c.current);
        const SpeechFailureRecord record =
            h.player->makeFailureRecord(SpeechFailureStage::engineSynthesis, SpeechFailureReason::noAudio, c.index);
        EXPECT_EQ(record.pageNumber, c.page) << c.index;
        EXPECT_EQ(record.passageNumber, c.passage) << c.index;
    }
}

TEST(PlaybackFailureTest, MessagesAndFallback)
{
    struct Case {
        const char* name;
        SpeechFailureStage stage;
        SpeechFailureReason reason;
        bool sameFallback;
        std::optional<QString> message;
        std::optional<QString> notice;
    };
    const QList<Case> cases{
        {"audio stage with a fallback", SpeechFailureStage::audioScheduling,
         SpeechFailureReason::audioOutputUnavailable, false,
         QStringLiteral("Audio output could not start. Page 6, passage 12. "
                        "[audio.schedule/audio.output_unavailable] Check your audio route and try again."),
         std::nullopt},
        {"unclassified with a fallback", SpeechFailureStage::playerPipeline, SpeechFailureReason::unknownEngineFailure,
         false,
         QStringLiteral("Scripted Voice could not read page 6, passage 12. The speech engine reported an "
                        "unclassified failure. [player.pipeline/engine.unknown] Choose another voice or try again."),
         std::nullopt},
        {"same fallback", SpeechFailureStage::engineSynthesis, SpeechFailureReason::unknownEngineFailure, true,
         QStringLiteral("Scripted Voice could not read page 6, passage 12. The speech engine reported an "
                        "unclassified failure. [engine.synthesize/engine.unknown] Choose another voice or try again."),
         std::nullopt},
        {"switch", SpeechFailureStage::engineSynthesis, SpeechFailureReason::unknownEngineFailure, false, std::nullopt,
         QStringLiteral("Scripted Voice could not read page 6, passage 12. The speech engine reported an "
                        "unclassified failure. [engine.synthesize/engine.unknown] Continuing with Fallback Voice.")},
        {"switch for a voice that is not installed: plain words, no code", SpeechFailureStage::enginePreparation,
         SpeechFailureReason::voiceNotInstalled, false, std::nullopt,
         QStringLiteral("The natural voice is not installed. To get it, run scripts/setup --neural-voice in "
                        "Lumavoce's source folder and build again. Until then, Fallback Voice reads.")},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        h.fallback->displayNameValue = QStringLiteral("Fallback Voice");
        h.fallback->addVoice(QStringLiteral("fb-voice"), QStringLiteral("en-US"));
        TTSEngineRef fallback = c.sameFallback ? TTSEngineRef(h.engine) : TTSEngineRef(h.fallback);
        h.player->load({.plan = makePlan(20),
                        .startIndex = 11,
                        .voiceID = QStringLiteral("en-voice"),
                        .fallbackEngine = fallback});
        h.player->play();
        h.clock->advance(0.01);
        int failureNotices = 0;
        QObject::connect(h.player.get(), &ContinuousPlayer::lastSpeechFailureChanged, [&] { ++failureNotices; });
        h.player->reportFailure(c.stage, c.reason, 11);
        if (c.message) {
            EXPECT_EQ(h.player->errorMessage(), c.message) << c.name;
            EXPECT_EQ(h.player->state(), PlaybackState::failed) << c.name;
            h.player->reportFailure(c.stage, c.reason, 11);
            EXPECT_EQ(failureNotices, 1) << c.name << ": the same failure notifies once";
            continue;
        }
        EXPECT_EQ(h.player->fallbackNotice(), c.notice) << c.name;
        EXPECT_FALSE(h.player->errorMessage()) << c.name;
        EXPECT_EQ(h.player->engineID(), QStringLiteral("scripted.fallback")) << c.name;
        EXPECT_FALSE(h.player->voiceID()) << c.name;
        EXPECT_EQ(h.player->resolvedVoiceID(), QStringLiteral("fb-voice")) << c.name;
        EXPECT_EQ(h.player->state(), PlaybackState::preparing) << c.name;
        h.clock->advance(1);
        EXPECT_EQ(h.player->state(), PlaybackState::playing) << c.name;
        EXPECT_EQ(h.fallback->requests.front().text, makePlan(20).segments[11].spokenText) << c.name;
        // A second engine failure now stops: both engines are the same.
        h.player->reportFailure(SpeechFailureStage::engineSynthesis, SpeechFailureReason::noAudio, 12);
        EXPECT_EQ(h.player->state(), PlaybackState::failed) << c.name;
    }
}

TEST(PlaybackFailureTest, TheSystemVoiceIsNamedAsSuchInThePlainNotice)
{
    PlayerHarness h;
    auto system = std::make_shared<ScriptedTTSEngine>(*h.clock, QStringLiteral("apple.system"));
    system->displayNameValue = QStringLiteral("System speech");
    h.player->load({.plan = makePlan(20), .voiceID = QStringLiteral("en-voice"), .fallbackEngine = system});
    h.player->reportFailure(SpeechFailureStage::enginePreparation, SpeechFailureReason::voiceNotInstalled, 0);
    EXPECT_EQ(h.player->fallbackNotice(),
              QStringLiteral("The natural voice is not installed. To get it, run scripts/setup --neural-voice in "
                             "Lumavoce's source folder and build again. Until then, the system voice reads."));
}

// An engine the player was given as unable to read the book (no voice reads its language) fails
// in the words the listener was already shown; the record keeps the code for the reading checks.
TEST(PlaybackFailureTest, AnEngineLoadedAsUnableToReadFailsInTheWordsItCameWith)
{
    const QString reason =
        QStringLiteral("The system voice cannot read Japanese text. No Japanese voice is included in this build.");
    PlayerHarness h;
    h.engine->prepareFailure = EngineError(ScriptedEngineFailure{SpeechFailureReason::noVoice});
    h.player->load({.plan = makePlan(6), .engine = h.engine, .fallbackNotice = reason, .unreadableReason = reason});
    h.player->play();
    h.clock->advance(1);
    EXPECT_EQ(h.player->state(), PlaybackState::failed);
    EXPECT_EQ(h.player->errorMessage(), reason);
    ASSERT_TRUE(h.player->lastSpeechFailure());
    EXPECT_EQ(h.player->lastSpeechFailure()->diagnosticCode(), QStringLiteral("engine.prepare/voice.none"));
    EXPECT_EQ(h.engine->synthesizeCalls, 0);

    // The reason goes with the engine it came with: the same engine loaded without one fails as
    // any engine does.
    h.player->load({.plan = makePlan(6), .engine = h.engine});
    h.player->play();
    h.clock->advance(1);
    ASSERT_TRUE(h.player->errorMessage());
    EXPECT_TRUE(h.player->errorMessage()->contains(QStringLiteral("[engine.prepare/voice.none]")))
        << h.player->errorMessage()->toStdString();
}

TEST(PlaybackFailureTest, PipelineFailuresReachTheHandler)
{
    // A failing prepare names its stage at the start index and schedules nothing.
    PlayerHarness h;
    h.engine->prepareFailure = EngineError(ScriptedEngineFailure{SpeechFailureReason::assetsUnavailable});
    loadPlan(h, 6, nullptr, 3);
    h.player->play();
    h.clock->advance(1);
    ASSERT_TRUE(h.player->lastSpeechFailure());
    EXPECT_EQ(h.player->lastSpeechFailure()->stage, SpeechFailureStage::enginePreparation);
    EXPECT_EQ(h.player->lastSpeechFailure()->passageNumber, 4);
    EXPECT_EQ(h.player->state(), PlaybackState::failed);
    EXPECT_EQ(h.engine->synthesizeCalls, 0);

    // A failing synthesis with a fallback: reading carries on from the playing segment, paused
    // when playback was not wanted.
    PlayerHarness s;
    s.engine->enqueue({0, seconds(1)});
    s.engine->enqueue({0.2, EngineError(ScriptedEngineFailure{})});
    loadPlan(s, 6, s.fallback);
    s.player->play();
    s.clock->advance(0.5);
    ASSERT_TRUE(s.player->lastSpeechFailure());
    EXPECT_EQ(s.player->lastSpeechFailure()->passageNumber, 2);
    EXPECT_EQ(s.player->engineID(), QStringLiteral("scripted.fallback"));
    EXPECT_EQ(s.player->segmentIndex(), 0);
    EXPECT_TRUE(s.player->fallbackNotice());
}

} // namespace
} // namespace lumavoce
