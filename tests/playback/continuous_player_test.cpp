/*
 * Drives the player through a harness with a scripted engine, a logged output and a clock that the
 * test advances, so no real speech or waiting is involved. A typical test loads a plan, gives
 * commands, then reads back the state, segment index and offset. The generation number shows
 * whether a command restarted playback: it grows on a restart and stays put when the command had
 * nothing to do. Durations are estimates held in a timeline, so tests compare against that
 * timeline or overwrite it to get round numbers.
 */
#include "player_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Passes the harness's fallback engine but no engine of its own. Tests that need a particular
// engine, a notice or a reading start call load directly.
void loadPlan(PlayerHarness& h, const ReadingPlan& plan, qint64 index = 0, double offset = 0, bool finished = false)
{
    h.player->load({.plan = plan,
                    .startIndex = index,
                    .isFinished = finished,
                    .startOffset = offset,
                    .fallbackEngine = h.fallback});
}

TEST(ContinuousPlayerTest, ConstructionTakesThePrimaryEngine)
{
    PlayerHarness h;
    EXPECT_EQ(h.player->state(), PlaybackState::idle);
    EXPECT_EQ(h.player->engineID(), "scripted.primary");
    EXPECT_EQ(h.player->engineDisplayName(), "Scripted Voice");
    EXPECT_EQ(h.player->resolvedVoiceID(), "en-voice");
    EXPECT_EQ(h.player->rate(), 1.0f);
    EXPECT_EQ(h.player->nowPlayingMetadata().title, "Lumavoce");
    EXPECT_TRUE(h.output->log().isEmpty()) << "the output is not opened at construction";
    // Creating the player must stay cheap: it may read the engine's names and voices, but neither
    // prepares it nor synthesizes anything.
    EXPECT_EQ(h.engine->synthesizeCalls + h.engine->prepareCalls, 0);
    EXPECT_EQ(statusText(PlaybackState::failed), "Playback needs attention");
}

TEST(ContinuousPlayerTest, LoadClampsPosition)
{
    struct Case {
        const char* name;
        qint64 segments;
        qint64 index;
        double offset;
        qint64 expectedIndex;
        double expectedOffset;
    };
    // The index is held within the plan, so 9 of 5 segments becomes 4. A finite offset that is too
    // long is cut, here from 500 to 124, while NaN, infinity and negative values become 0.
    // Infinity does not count as a very long offset.
    const QList<Case> cases{
        {"negative index", 5, -3, 0, 0, 0},  {"past the end", 5, 9, 0, 4, 0}, {"empty plan", 0, 3, 0, 0, 0},
        {"long offset", 5, 2, 500, 2, 124},  {"nan offset", 5, 2, nan, 2, 0}, {"infinite offset", 5, 2, infinity, 2, 0},
        {"negative offset", 5, 2, -4, 2, 0},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        loadPlan(h, makePlan(c.segments), c.index, c.offset);
        EXPECT_EQ(h.player->segmentIndex(), c.expectedIndex) << c.name;
        EXPECT_EQ(h.player->segmentOffset(), c.expectedOffset) << c.name;
        EXPECT_EQ(h.player->state(), PlaybackState::idle) << c.name;
        EXPECT_LE(h.player->elapsed(), h.player->duration()) << c.name;
        if (c.segments == 0) {
            EXPECT_EQ(h.player->duration(), 0) << c.name;
            EXPECT_TRUE(h.player->chapterStartSegmentIndices().isEmpty()) << c.name;
        } else {
            // The estimate for a short segment can be less than the accepted offset. It is raised
            // to at least that offset, so the position never lies beyond its own segment.
            EXPECT_GE(h.player->currentSegmentDuration(), c.expectedOffset) << c.name << ": widened to the offset";
            // A plan loaded without chapters counts as one chapter starting at segment 0; an empty
            // plan has none.
            EXPECT_EQ(h.player->chapterStartSegmentIndices(), QList<qint64>{0}) << c.name;
        }
    }
}

TEST(ContinuousPlayerTest, LoadOfAFinishedBookIsCompletedAtTheEnd)
{
    for (qint64 count : {4, 0}) {
        PlayerHarness h;
        // The index 1 and offset 0.5 are ignored for a finished book, which goes to the end of its
        // last segment. An empty plan is completed as well, with elapsed time and duration equal.
        loadPlan(h, makePlan(count), 1, 0.5, true);
        EXPECT_EQ(h.player->state(), PlaybackState::completed) << count;
        EXPECT_EQ(h.player->elapsed(), h.player->duration()) << count;
        if (count > 0) {
            EXPECT_EQ(h.player->segmentIndex(), count - 1);
            EXPECT_EQ(h.player->segmentOffset(), h.player->durationTimeline().durations.back());
        }
        // A finished book has nothing to play next, so loading it must not start fetching opening
        // audio.
        EXPECT_FALSE(h.player->pipeline().openingPrefetch());
    }
}

TEST(ContinuousPlayerTest, LoadNoticesAndNowPlayingTitle)
{
    PlayerHarness h;
    const ReadingPlan plan = makePlan(3);
    auto other = std::make_shared<ScriptedTTSEngine>(*h.clock, QStringLiteral("scripted.other"));

    h.player->load({.plan = plan,
                    .engine = other,
                    .fallbackEngine = h.fallback,
                    .fallbackNotice = QStringLiteral("Using another voice.")});
    EXPECT_EQ(h.player->fallbackNotice(), "Using another voice.") << "a notice given with an engine is shown";
    EXPECT_EQ(h.player->engineID(), "scripted.other");

    h.player->load({.plan = plan, .engine = h.engine, .fallbackEngine = h.fallback});
    EXPECT_EQ(h.player->fallbackNotice(), std::nullopt) << "an engine without a notice clears it";

    // This load sets up a notice and a fallback engine, so that the next one, which gives neither,
    // has something to clear.
    h.player->load({.plan = plan, .fallbackEngine = h.fallback, .fallbackNotice = QStringLiteral("Kept.")});
    h.player->load({.plan = plan});
    EXPECT_EQ(h.player->fallbackNotice(), std::nullopt) << "no fallback engine clears the notice";
    EXPECT_EQ(h.player->fallbackEngine(), nullptr);

    h.player->setNowPlayingMetadata({QStringLiteral("A Book"), std::nullopt});
    // Created after the earlier loads, so it counts only the two that follow. The second
    // makePlan(3) has as many segments but is a different document, which resets the title and
    // notifies once.
    QSignalSpy planSignals(h.player.get(), &ContinuousPlayer::planChanged);
    loadPlan(h, plan);
    EXPECT_EQ(h.player->nowPlayingMetadata().title, "A Book") << "the same document keeps its title";
    EXPECT_EQ(planSignals.count(), 0) << "an equal plan notifies nobody";
    loadPlan(h, makePlan(3));
    EXPECT_EQ(h.player->nowPlayingMetadata().title, "Lumavoce");
    EXPECT_EQ(planSignals.count(), 1);
}

TEST(ContinuousPlayerTest, UnloadShowsStoppedThenIdle)
{
    PlayerHarness h;
    loadPlan(h, makePlan(4), 2, 0.5);
    QList<PlaybackState> seen;
    // The handler reads the state at the moment of the signal. Looking only after the call would
    // show idle and miss the brief stopped state in between.
    QObject::connect(h.player.get(), &ContinuousPlayer::stateChanged, [&] { seen.append(h.player->state()); });
    int reports = 0;
    // The last position must be reported before it is reset: the callback has to see segment 2 at
    // 0.5, not 0 and 0, and just once, so the place in the book can be kept.
    h.player->onPosition = [&](qint64 index, double offset) {
        ++reports;
        EXPECT_EQ(index, 2);
        EXPECT_EQ(offset, 0.5);
    };
    h.player->unloadDocument();
    EXPECT_EQ(seen, (QList<PlaybackState>{PlaybackState::stopped, PlaybackState::idle}));
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(h.player->plan());
    EXPECT_EQ(h.player->segmentIndex(), 0);
    EXPECT_EQ(h.player->segmentOffset(), 0);
    EXPECT_EQ(h.player->elapsed(), 0);
    EXPECT_EQ(h.player->duration(), 0);
    EXPECT_TRUE(h.player->chapterStartSegmentIndices().isEmpty());
    EXPECT_EQ(h.player->durationTimeline(), SpeechDurationTimeline());
}

TEST(ContinuousPlayerTest, CommandsThatFindNothingToDo)
{
    PlayerHarness h;
    loadPlan(h, makePlan(4), 1, 0.25);
    h.player->play();
    ASSERT_EQ(h.player->state(), PlaybackState::preparing);
    EXPECT_TRUE(h.player->wantsPlayback());
    // Taken once playback is preparing, so a second Play that restarted anything would show up as
    // a different number.
    const auto generation = h.player->generation();
    h.player->play();
    EXPECT_EQ(h.player->generation(), generation) << "play while preparing restarts nothing";

    h.player->pause();
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    EXPECT_EQ(h.player->segmentOffset(), 0.25);
    // Set by hand, as if playback should resume after the system wakes. A further pause then has
    // one effect, to withdraw that wish, and it must not restart or move anything.
    h.player->m_resumeAfterSystemWake = true;
    const auto pausedGeneration = h.player->generation();
    h.player->pause();
    EXPECT_FALSE(h.player->resumeAfterSystemWake());
    EXPECT_EQ(h.player->generation(), pausedGeneration) << "pause while paused only clears the wake flag";

    PlayerHarness idle;
    loadPlan(idle, makePlan(2), 1, 0.3);
    int reports = 0;
    idle.player->onPosition = [&](qint64 index, double offset) {
        ++reports;
        EXPECT_EQ(index, 1);
        EXPECT_EQ(offset, 0.3);
    };
    // Stopping a book that never played still reports its position once and leaves it stopped, not
    // idle.
    idle.player->stop();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(idle.player->state(), PlaybackState::stopped);

    PlayerHarness empty;
    loadPlan(empty, makePlan(0));
    // With no segments there is nothing to prepare, so Play leaves the player idle.
    empty.player->play();
    EXPECT_EQ(empty.player->state(), PlaybackState::idle);
}

TEST(ContinuousPlayerTest, StartDropsAnOffsetInsideAnUnrenderedContinuation)
{
    PlayerHarness h;
    ReadingPlan plan = makePlan(3);
    // Segment 1 now belongs to the sentence begun in segment 0. Segment 2 has no such mark, so the
    // same offset of 0.7 is kept there.
    plan.segments[1].continuesPreviousSentence = true;
    loadPlan(h, plan);
    h.player->start(1, 0.7, {.clearSynthesisCache = true});
    EXPECT_EQ(h.player->segmentIndex(), 1);
    EXPECT_EQ(h.player->segmentOffset(), 0) << "the segment's own audio does not exist apart from its group";
    EXPECT_EQ(h.player->state(), PlaybackState::idle) << "nothing has played yet";
    h.player->start(2, 0.7, {.clearSynthesisCache = true});
    EXPECT_EQ(h.player->segmentOffset(), 0.7);
    // Three segments end at index 2, so 3 is just outside. The position stays where the previous
    // start put it, even though play is requested.
    h.player->start(3, 0.7, {.play = true, .clearSynthesisCache = true});
    EXPECT_EQ(h.player->segmentIndex(), 2) << "an index outside the plan does nothing";
}

TEST(ContinuousPlayerTest, RestartsCancelTheEngineAndOutput)
{
    PlayerHarness h;
    loadPlan(h, makePlan(3));
    h.player->play();
    EXPECT_TRUE(h.player->pipeline().hasRun());
    const auto first = h.player->generation();
    // Read after Play, so the later comparison counts only the cancel caused by the jump: exactly
    // one, not one per queued segment.
    const int cancels = h.engine->cancelCalls;
    h.player->jumpToSegment(2);
    EXPECT_GT(h.player->generation(), first);
    EXPECT_EQ(h.player->state(), PlaybackState::preparing) << "a jump keeps playing";
    EXPECT_EQ(h.engine->cancelCalls, cancels + 1);
    h.player->stop();
    EXPECT_EQ(h.player->state(), PlaybackState::stopped);
    EXPECT_FALSE(h.player->wantsPlayback());
    // Stopping drops the run itself as well as the wish to play, and the output engine is paused.
    EXPECT_FALSE(h.player->pipeline().hasRun());
    EXPECT_TRUE(h.output->log().contains("pauseEngine"));
}

// A 12 s segment with 0.5 s before and 1 s after.
void loadTwelveSecondSegment(PlayerHarness& h, double offset)
{
    ReadingPlan plan = makePlan(2);
    plan.segments[0].pause = {0.5, 1.0};
    // Loading at offset 12 widens the estimate of segment 0 to 12 s, since an offset is never
    // beyond its segment. The seek then moves back inside it; elapsed time equals the offset
    // because this is the first segment. A failed assertion here ends only the helper, not the
    // calling test.
    loadPlan(h, plan, 0, 12);
    ASSERT_EQ(h.player->currentSegmentDuration(), 12);
    h.player->seekToElapsed(offset);
    ASSERT_EQ(h.player->segmentOffset(), offset);
}

TEST(ContinuousPlayerTest, RateChangeKeepsTheSpokenPoint)
{
    // Only the 10.5 s of speech shrink with the rate; the pauses keep their length. At 5 s, 4.5 s
    // of speech have passed: 0.5 + 4.5 / 1.25 = 4.1. At 11.6 s the position is 0.6 s into the
    // closing pause: 0.5 + 10.5 / 1.25 + 0.6 = 9.5. At 0.3 s it is still in the opening pause and
    // does not move.
    for (auto [before, after] : QList<std::pair<double, double>>{{5, 4.1}, {11.6, 9.5}, {0.3, 0.3}}) {
        PlayerHarness h;
        loadTwelveSecondSegment(h, before);
        h.player->setRate(1.25f);
        EXPECT_EQ(h.player->rate(), 1.25f);
        EXPECT_NEAR(h.player->segmentOffset(), after, 1e-6) << before;
        EXPECT_NEAR(h.player->duration(), h.player->durationTimeline().totalDuration(), 1e-12);
        EXPECT_EQ(h.player->state(), PlaybackState::idle) << "nothing has played yet";
    }

    PlayerHarness h;
    loadTwelveSecondSegment(h, 5);
    // NaN leaves a rate of 1.0 and the offset as it was, so a bad value cannot spoil the position.
    h.player->setRate(float(nan));
    EXPECT_EQ(h.player->rate(), 1.0f);
    EXPECT_EQ(h.player->segmentOffset(), 5);

    PlayerHarness empty;
    // The rate can be set before a book is loaded, and doing so does not change the state.
    empty.player->setRate(0.8f);
    EXPECT_EQ(empty.player->rate(), 0.8f);
    EXPECT_EQ(empty.player->state(), PlaybackState::idle);
}

TEST(ContinuousPlayerTest, ChangesToAFinishedBookKeepItFinished)
{
    // Three changes that would normally move or restart the position. The chapter case turns on
    // the end-of-chapter timer first, so that new chapter starts also affect where playback would
    // stop.
    const QList<std::pair<const char*, std::function<void(PlayerHarness&)>>> changes{
        {"rate", [](PlayerHarness& h) { h.player->setRate(1.25f); }},
        {"voice", [](PlayerHarness& h) { h.player->selectVoice(QStringLiteral("es-voice")); }},
        {"chapters",
         [](PlayerHarness& h) {
             h.player->setSleepTimerOption(SleepTimerOption::endOfChapter);
             h.player->setChapterStartSegmentIndices({0, 2});
         }},
    };
    for (const auto& [name, change] : changes) {
        PlayerHarness h;
        // The voice must exist before it is selected, otherwise the voice case would change
        // nothing.
        h.engine->addVoice(QStringLiteral("es-voice"), QStringLiteral("es-ES"));
        h.player->load({.plan = makePlan(4), .isFinished = true, .readingStartIndex = 2, .fallbackEngine = h.fallback});
        const auto generation = h.player->generation();
        change(h);
        EXPECT_EQ(h.player->state(), PlaybackState::completed) << name;
        EXPECT_EQ(h.player->generation(), generation) << name << ": nothing restarted";
        EXPECT_EQ(h.player->segmentIndex(), 3) << name;
        // Compared with the timeline as it is after the change: a new rate or voice alters the
        // durations, and the position has to follow the new end of the last segment.
        EXPECT_EQ(h.player->segmentOffset(), h.player->durationTimeline().durations.back()) << name;
        EXPECT_EQ(h.player->elapsed(), h.player->duration()) << name;
        EXPECT_NEAR(h.player->duration(), h.player->durationTimeline().totalDuration(), 1e-12) << name;
        // Play on a finished book begins again at readingStartIndex, here 2, rather than at
        // segment 0 or at the end where it stood.
        h.player->play();
        EXPECT_EQ(h.player->state(), PlaybackState::preparing) << name;
        EXPECT_EQ(h.player->segmentIndex(), 2) << name << ": restarts at the reading start";
        EXPECT_EQ(h.player->segmentOffset(), 0) << name;
    }
}

// A move of the position before the first Play keeps "Ready to listen"; after a pause, or once
// stopped, the book stays paused or stopped where it was moved to; Play then starts there.
TEST(ContinuousPlayerTest, AMoveBeforeTheFirstPlayKeepsTheBookReadyToListen)
{
    PlayerHarness h;
    loadPlan(h, makePlan(6));
    h.player->jumpToSegment(3);
    EXPECT_EQ(h.player->state(), PlaybackState::idle);
    EXPECT_EQ(h.player->segmentIndex(), 3);
    // One second further on is still inside segment 3, which is why Play is expected to begin at
    // index 3.
    h.player->seekToElapsed(h.player->elapsed() + 1);
    EXPECT_EQ(h.player->state(), PlaybackState::idle);
    h.player->play();
    EXPECT_EQ(h.player->state(), PlaybackState::preparing);
    EXPECT_EQ(h.player->segmentIndex(), 3);
    h.player->pause();
    h.player->jumpToSegment(1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    h.player->stop();
    h.player->jumpToSegment(2);
    EXPECT_EQ(h.player->state(), PlaybackState::paused) << "a move restarts the stopped book, paused";
}

// Prose whose audio follows its letters rather than its words, as a real voice's does: the
// estimate from the words is refined as segments are measured, and after the first minute of
// listening the total moves by no more than a few percent, while elapsed time only grows.
TEST(ContinuousPlayerTest, TheTotalSettlesWithinAFewPercentAfterTheFirstMinute)
{
    PlayerHarness h;
    // Ties the length of the audio to the number of characters, so an estimate made from words is
    // wrong at first and has to be corrected by measurement.
    h.engine->secondsPerCharacter = 0.065;
    // 160 sentences of 4 to 24 words of 2 to 9 letters, the same on every run.
    ReadingPlan plan = makePlan(160);
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        // A linear congruential generator; unsigned overflow simply wraps. The lowest bits of such
        // a generator repeat quickly, so they are shifted out before the remainder is taken.
        seed = seed * 1664525U + 1013904223U;
        return (seed >> 8) % bound;
    };
    for (ReadingSegment& segment : plan.segments) {
        QStringList words;
        const quint32 count = 4 + next(21);
        for (quint32 word = 0; word < count; ++word)
            words << QString(int(2 + next(8)), QChar(u'a' + char16_t(next(26))));
        segment.spokenText = words.join(u' ') + u'.';
        segment.pause = {0, 0.32};
    }
    loadPlan(h, plan);
    h.player->play();
    // One minute of listening on the harness clock. The total at this point is the reference for
    // the rest of the test.
    h.clock->advance(60);
    const double settled = h.player->duration();
    double previousElapsed = h.player->elapsed();
    // The loop steps by the same 2 s as the clock, so the printed second is the listening time. A
    // total of 1000 s at one minute may later read between 960 and 1040 s. Elapsed time may stand
    // still but never go back, even when earlier estimates are corrected.
    for (int second = 62; second <= 240; second += 2) {
        h.clock->advance(2);
        EXPECT_NEAR(h.player->duration(), settled, 0.04 * settled) << second;
        EXPECT_GE(h.player->elapsed(), previousElapsed) << second;
        previousElapsed = h.player->elapsed();
    }
}

TEST(ContinuousPlayerTest, SeekAndJump)
{
    PlayerHarness h;
    loadPlan(h, makePlan(2));
    // Overwrites the estimates with 2 s and 3 s, so the expected positions are plain sums.
    h.player->m_durationTimeline.durations = {2, 3};
    struct Case {
        double target;
        qint64 index;
        double offset;
    };
    // A target exactly on a boundary belongs to the later segment: 2 gives segment 1 at offset 0.
    // Beyond the end, the seek stops 0.05 s before the end of the last segment, 3 - 0.05 = 2.95,
    // so there is still something to play and the book is not finished by seeking.
    for (const Case& c : QList<Case>{{-4, 0, 0}, {2, 1, 0}, {1.5, 0, 1.5}, {100, 1, 2.95}}) {
        h.player->seekToElapsed(c.target);
        EXPECT_EQ(h.player->segmentIndex(), c.index) << c.target;
        EXPECT_NEAR(h.player->segmentOffset(), c.offset, 1e-9) << c.target;
    }
    const auto generation = h.player->generation();
    // NaN and indices outside 0 to 1 are ignored outright, unlike a finite seek target, which is
    // brought into range.
    h.player->seekToElapsed(nan);
    h.player->jumpToSegment(2);
    h.player->jumpToSegment(-1);
    EXPECT_EQ(h.player->generation(), generation) << "nothing restarted";
    h.player->jumpToSegment(0);
    EXPECT_EQ(h.player->segmentIndex(), 0);
}

TEST(ContinuousPlayerTest, ChapterStartsAndStopIndex)
{
    PlayerHarness h;
    loadPlan(h, makePlan(10));
    // The starts are sorted, the duplicate 3 is merged, -1 and 999 are dropped as outside the ten
    // segments, and 0 is added because the first chapter begins with the plan.
    h.player->setChapterStartSegmentIndices({7, 3, 3, -1, 999});
    EXPECT_EQ(h.player->chapterStartSegmentIndices(), (QList<qint64>{0, 3, 7}));
    h.player->refreshEndOfChapterStopIndex(5);
    EXPECT_EQ(h.player->sleepTimer().chapterStopIndex(), std::nullopt) << "only with the end-of-chapter timer";
    h.player->setSleepTimerOption(SleepTimerOption::endOfChapter);
    // The stop index is the next chapter start after the given segment, or the number of segments
    // in the last chapter, so 8 gives 10. A segment that is itself a start looks ahead to the next
    // one: 3 gives 7, since stopping at 3 would play nothing.
    for (auto [index, stop] : QList<std::pair<qint64, qint64>>{{5, 7}, {8, 10}, {0, 3}, {3, 7}}) {
        h.player->refreshEndOfChapterStopIndex(index);
        EXPECT_EQ(h.player->sleepTimer().chapterStopIndex(), stop) << index;
    }
    h.player->setChapterStartSegmentIndices({});
    EXPECT_EQ(h.player->chapterStartSegmentIndices(), QList<qint64>{0});

    PlayerHarness none;
    // Without a plan there are no segments to check the starts against, so none are kept.
    none.player->setChapterStartSegmentIndices({0, 2});
    EXPECT_TRUE(none.player->chapterStartSegmentIndices().isEmpty());
}

TEST(ContinuousPlayerTest, VoiceResolutionAndTimelineLanguage)
{
    PlayerHarness h;
    h.engine->voices.clear();
    h.engine->addVoice(QStringLiteral("first"), QStringLiteral("es-ES"));
    h.engine->addVoice(QStringLiteral("second"), QStringLiteral("fr-FR"));
    // The engine's default is not among its voices, so an unknown ID can resolve neither to itself
    // nor to the default and falls to the first voice listed.
    h.engine->defaultVoice = QStringLiteral("missing");
    EXPECT_EQ(h.player->resolvedVoiceIDFor(QStringLiteral("unknown")), "first");
    EXPECT_EQ(h.player->resolvedVoiceIDFor(QStringLiteral("second")), "second");
    h.engine->defaultVoice = QStringLiteral("second");
    EXPECT_EQ(h.player->resolvedVoiceIDFor(std::nullopt), "second");

    ReadingPlan plan = makePlan(3);
    plan.languageMetadata = DocumentLanguageMetadata{{DocumentLanguageTag{QStringLiteral("de-DE")}}, false};
    loadPlan(h, plan);
    // No voice has been selected, so the default "second" is used and its fr-FR overrides the
    // plan's de-DE.
    EXPECT_EQ(h.player->timelineLanguage(), "fr-FR") << "the voice's language wins";
    h.player->selectVoice(QStringLiteral("first"));
    EXPECT_EQ(h.player->voiceID(), "first");
    EXPECT_EQ(h.player->timelineLanguage(), "es-ES");
    EXPECT_NEAR(h.player->duration(), h.player->durationTimeline().totalDuration(), 1e-12);

    // With no voices left, even a selected ID resolves to nothing. The language then comes from
    // the plan, so durations can still be estimated.
    h.engine->voices.clear();
    h.player->selectVoice(QStringLiteral("first"));
    EXPECT_EQ(h.player->resolvedVoiceID(), std::nullopt);
    EXPECT_EQ(h.player->timelineLanguage(), "de-DE") << "one tag of the plan";
}

} // namespace
} // namespace lumavoce
