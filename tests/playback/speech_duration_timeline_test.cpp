/*
 * Checks how speaking time is estimated from text and how a timeline of such estimates behaves. An
 * estimate turns letters or words into seconds; the timeline adds a pause to each segment, and its
 * running sum answers elapsed-time and seek queries. Measured audio then replaces a segment's
 * estimate and corrects the ones after it, while a change of rate or language recomputes them. Bad
 * input, such as NaN or an index out of range, must leave a usable timeline.
 */
#include "playback/speech_duration_timeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ReadingSegment segment(const QString& text, PauseMetadata pause = {})
{
    ReadingSegment s;
    s.spokenText = text;
    s.pause = pause;
    return s;
}

TEST(SpeechEstimateTest, EstimatesByLanguageScriptOrWords)
{
    const QString twentyLetters = QStringLiteral("abcdefghij klmnopqrst");
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> tag;
        double rate;
        double expected;
    };
    // Three kana and one Latin letter: four units, mostly Japanese script.
    const QString kana = QString::fromUtf16(u"\u3042\u3044\u3046a");
    // Spanish is timed by letters, 12.4 a second plus 0.15 s, and the space does not count: 20 /
    // 12.4 + 0.15 is about 1.76 s. English is timed by words, 2.7 a second, with a floor of 0.6 s,
    // so one word (0.37 s) gives 0.6. Kana overrides an English tag but not a Spanish one. A NaN
    // rate counts as 1. Rate 10 gives 0.3, the floor divided by 2, so the rate is limited to 2 and
    // divides after the floor is applied.
    const QList<Case> cases{
        {"spanish", twentyLetters, QStringLiteral("es"), 1.0, 20 / 12.4 + 0.15},
        {"spanish at 1.25", twentyLetters, QStringLiteral("es-ES"), 1.25, (20 / 12.4 + 0.15) / 1.25},
        {"english 9 words", QStringLiteral("one two three four five six seven eight nine"), QStringLiteral("en-US"),
         1.0, 9 / 2.7},
        {"english 1 word", QStringLiteral("word"), QStringLiteral("en"), 1.0, 0.6},
        {"no words", QStringLiteral("  "), std::nullopt, 1.0, 0.6},
        {"kana under english", kana, QStringLiteral("en"), 1.0, std::max(4 / 5.05 + 0.15, 0.6)},
        {"kana under es-MX", kana, QStringLiteral("es-MX"), 1.0, std::max(4 / 12.4 + 0.15, 0.6)},
        {"tag case and empty parts", twentyLetters, QStringLiteral("-ES-x"), 1.0, 20 / 12.4 + 0.15},
        {"nan rate", QStringLiteral("word"), std::nullopt, nan, 0.6},
        {"rate clamped", QStringLiteral("word"), std::nullopt, 10.0, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(estimatedSpeechSeconds(c.text, c.tag, c.rate), c.expected, 1e-9) << c.name;
}

TEST(SpeechEstimateTest, UnitsAndScript)
{
    // A digit weighs two units, as a number takes longer to say than its characters suggest, and
    // digits name no script.
    EXPECT_EQ(speechUnitsAndScript("1234"), (SpeechUnitsAndScript{8, std::nullopt}));
    EXPECT_EQ(speechUnitsAndScript(""), (SpeechUnitsAndScript{0, std::nullopt}));
    // Half of the letters is not enough to name a script: two of four give none, three of four
    // give Chinese.
    EXPECT_EQ(speechUnitsAndScript(QString::fromUtf16(u"\u4E00\u4E8Cab")).script, std::nullopt);
    EXPECT_EQ(speechUnitsAndScript(QString::fromUtf16(u"\u4E00\u4E8C\u4E09a")).script, QStringLiteral("zh"));
    // A single kana among the Han characters makes the text Japanese; together they are two of
    // three letters.
    EXPECT_EQ(speechUnitsAndScript(QString::fromUtf16(u"\u4E00\u3042a")).script, QStringLiteral("ja"));
    EXPECT_EQ(speechUnitsAndScript(QString::fromUtf16(u"\u0915\u0916")).script, QStringLiteral("hi"));
    // Decomposed text is composed first: e + U+0301 is one letter.
    EXPECT_EQ(speechUnitsAndScript(QString::fromUtf16(u"e\u0301")).units, 1);
}

TEST(SpeechDurationTimelineTest, BuildsWithCappedPauses)
{
    // The first pause comes to 2.0 s. In the second the NaN part adds nothing, which leaves 0.5 s.
    // Each word is estimated at the 0.6 s floor, so the durations are 2.6 and 1.1.
    const QList<ReadingSegment> segments{segment("word", {3.0, -1}), segment("word", {nan, 0.5})};
    const SpeechDurationTimeline timeline(segments, QStringLiteral("en"), 1.0);
    EXPECT_EQ(timeline.pauses, (QList<double>{2.0, 0.5}));
    EXPECT_DOUBLE_EQ(timeline.durations[0], 2.6);
    EXPECT_DOUBLE_EQ(timeline.totalDuration(), 2.6 + 1.1);
    EXPECT_TRUE(timeline.measuredSpeechAtOne.empty());

    const SpeechDurationTimeline empty;
    EXPECT_EQ(empty.rate, 1.0);
    EXPECT_EQ(empty.totalDuration(), 0);
    EXPECT_EQ(empty.position(1), std::nullopt);
}

// Builds a timeline with round numbers, independent of the text estimate. The rate divides the
// speech but not the pause. Both lists must have the same length, because the loop over baselines
// also indexes pauses.
SpeechDurationTimeline handMade(QList<double> baselines, QList<double> pauses, double rate = 1.0)
{
    SpeechDurationTimeline timeline;
    timeline.baselineSpeech = baselines;
    timeline.pauses = pauses;
    timeline.rate = rate;
    for (qsizetype i = 0; i < baselines.size(); ++i)
        timeline.durations.append(baselines[i] / rate + pauses[i]);
    return timeline;
}

TEST(SpeechDurationTimelineTest, RecordingCorrectsLaterPredictions)
{
    SpeechDurationTimeline timeline = handMade({6, 3, 4, 5}, {0, 1, 0, 0.5});
    // Ignored: out of range, too long, not above the pause, not finite.
    for (auto [index, seconds] : QList<std::pair<qint64, double>>{{-1, 5}, {4, 5}, {0, 130}, {1, 1.0}, {0, nan}}) {
        const SpeechDurationTimeline before = timeline;
        timeline.recordMeasured(index, 0, seconds);
        EXPECT_EQ(timeline, before) << index << " " << seconds;
    }
    // Differs from the computed 3 + 1 = 4, so that a recalculation of the current segment would
    // show.
    timeline.durations[1] = 7;
    // Segment 0 is measured while segment 1 is current. Its 12 s against a baseline of 6 give the
    // ratio 2, and the factor is 1 + 0.1 * (2 - 1) = 1.1.
    timeline.recordMeasured(0, 1, 12);
    EXPECT_EQ(timeline.durations[0], 12);
    EXPECT_EQ(timeline.measuredSpeechAtOne.at(0), 12);
    // Confidence 6/60, ratio 2: factor 1.1 for unmeasured segments after the current one.
    EXPECT_EQ(timeline.durations[1], 7) << "the current segment keeps its duration";
    EXPECT_NEAR(timeline.durations[2], 1.1 * 4, 1e-12);
    EXPECT_NEAR(timeline.durations[3], 0.5 + 1.1 * 5, 1e-12);

    // A measured segment ahead keeps its measurement when others are recorded.
    timeline.recordMeasured(3, 1, 3.5);
    // With -1 as the current index, every later segment is open to correction, yet segment 3 holds
    // its own 3.5 s.
    timeline.recordMeasured(2, -1, 2);
    EXPECT_EQ(timeline.durations[3], 3.5);
    EXPECT_EQ(timeline.durations[2], 2);
}

TEST(SpeechDurationTimelineTest, RescaleAndRebuild)
{
    SpeechDurationTimeline timeline = handMade({4, 2, 2}, {1, 0, 0});
    timeline.rescale(0.75);
    EXPECT_NEAR(timeline.durations[0], 1 + 4 / 0.75, 1e-12);
    EXPECT_EQ(timeline.rate, 0.75);
    // A NaN rate falls back to 1, so segment 0 returns to 1 + 4 = 5 s.
    timeline.rescale(nan);
    EXPECT_EQ(timeline.rate, 1.0);
    EXPECT_NEAR(timeline.durations[0], 5, 1e-12);

    const QList<ReadingSegment> segments{segment("uno"), segment("abcdefghijklmnopqrst"), segment("dos tres")};
    // Set by hand so that the rebuild has a measurement to drop.
    timeline.measuredSpeechAtOne[0] = 4;
    // Rebuilding from index 1 renews the baselines of all segments but only the durations from
    // that index on. Segment 0 therefore keeps 5 s although its baseline falls to the 0.6 s floor.
    timeline.rebuildBaseline(segments, QStringLiteral("es"), 1);
    EXPECT_NEAR(timeline.durations[0], 5, 1e-12) << "durations before the index stay";
    EXPECT_NEAR(timeline.durations[1], 20 / 12.4 + 0.15, 1e-12);
    EXPECT_NEAR(timeline.baselineSpeech[0], 0.6, 1e-12);
    EXPECT_TRUE(timeline.measuredSpeechAtOne.empty());

    const SpeechDurationTimeline before = timeline;
    // Two segments against a timeline of three: the call must not touch any list.
    timeline.rebuildBaseline(segments.mid(1), QStringLiteral("es"), 0);
    EXPECT_EQ(timeline, before) << "another plan size changes nothing";
}

TEST(SpeechDurationTimelineTest, QueriesAndSeeking)
{
    SpeechDurationTimeline timeline = handMade({2, 3}, {0, 0});
    EXPECT_EQ(timeline.totalDuration(), 5);
    EXPECT_EQ(timeline.elapsedSeconds(1, 1), 3);
    EXPECT_EQ(timeline.elapsedSeconds(1, 10), 5) << "never beyond the total";
    EXPECT_EQ(timeline.elapsedSeconds(7, 0), 5);
    EXPECT_EQ(timeline.segmentDuration(1), 3);
    EXPECT_EQ(timeline.segmentDuration(2), 0);
    EXPECT_EQ(timeline.segmentDuration(-1), 0);

    EXPECT_EQ(timeline.position(2), (SegmentPosition{1, 0})) << "a boundary belongs to the next segment";
    EXPECT_EQ(timeline.position(-4), (SegmentPosition{0, 0}));
    // A position past the end lands 0.05 s before the end of the last segment: 3 - 0.05 = 2.95.
    const auto pastEnd = timeline.position(100);
    ASSERT_TRUE(pastEnd);
    EXPECT_EQ(pastEnd->segmentIndex, 1);
    EXPECT_NEAR(pastEnd->offset, 2.95, 1e-12);
    EXPECT_EQ(timeline.position(nan), std::nullopt);

    // Durations only grow here: the smaller value, the negative one and the index out of range
    // below are ignored.
    timeline.raiseDuration(0, 2.5);
    EXPECT_EQ(timeline.durations[0], 2.5);
    timeline.raiseDuration(0, 1);
    timeline.raiseDuration(0, -1);
    timeline.raiseDuration(5, 9);
    EXPECT_EQ(timeline.durations, (QList<double>{2.5, 3}));
}

} // namespace
} // namespace lumavoce
