/*
 * Tests how segments that continue one sentence are joined for a single synthesis and how the
 * resulting audio is cut up again. Grouping yields a segment range, the joined text and one weight
 * per member; splitting uses those weights to share out the samples. The two halves depend on each
 * other: there must be as many weights as segments in the range, and none may be zero. The helpers
 * for weighing text and picking out CJK or kana characters are checked on their own.
 */
#include "playback/continuation_synthesis.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumavoce {
namespace {

using ContinuationSynthesis::Group;

ReadingSegment segment(const QString& text, bool continues = false)
{
    ReadingSegment s;
    s.spokenText = text;
    // The field keeps its default unless the segment continues, so plain segments look like ones
    // that were never marked.
    if (continues)
        s.continuesPreviousSentence = true;
    return s;
}

TEST(ContinuationGroupTest, GroupsContinuingSegmentsUpToThree)
{
    const QList<ReadingSegment> segments{segment("One."),       segment("Two"),         segment("three", true),
                                         segment("four", true), segment("five.", true), segment("Six.")};
    // "One." stays alone because the next segment does not continue it. From index 1 the group
    // stops after three members although "five." continues too. A group starting at index 4 takes
    // "five." as its first member whatever its flag says. The weights are the visible characters
    // of the members: 3, 5 and 4.
    EXPECT_EQ(ContinuationSynthesis::group(segments, 0, 6), (Group{{0, 1}, "One.", {4}}));
    EXPECT_EQ(ContinuationSynthesis::group(segments, 1, 6), (Group{{1, 4}, "Two three four", {3, 5, 4}}));
    EXPECT_EQ(ContinuationSynthesis::group(segments, 4, 6), (Group{{4, 5}, "five.", {5}}));
    // The end index stops grouping even when the sentence goes on.
    EXPECT_EQ(ContinuationSynthesis::group(segments, 1, 3).range, (SegmentIndexRange{1, 3}));
}

TEST(ContinuationGroupTest, LengthLimitDependsOnScript)
{
    // The limit is 480 UTF-16 units, or 240 when the text is mostly CJK or kana. For example, 239
    // + 1 + 240 = 480 still fits, and 119 + 1 + 120 = 240 fits for kana. The dots in the last two
    // cases fill up the length without counting as letters.
    struct Case {
        const char* name;
        QString first;
        QString second;
        qint64 expectedMembers;
    };
    // The joined text adds one space between the two texts.
    const QList<Case> cases{
        {"latin 480", QString(239, u'a'), QString(240, u'b'), 2},
        {"latin 481", QString(240, u'a'), QString(240, u'b'), 1},
        {"kana 240", QString(119, QChar(0x3042)), QString(120, QChar(0x3044)), 2},
        {"kana 241", QString(120, QChar(0x3042)), QString(120, QChar(0x3044)), 1},
        {"ideographs 241", QString(120, QChar(0x4E00)), QString(120, QChar(0x4E8C)), 1},
        // 3 letters, 2 of them kana: CJK-heavy, so 241 units are too many.
        {"2 of 3 letters kana", QString::fromUtf16(u"\u3042\u3044") + QString(118, u'.'),
         QStringLiteral("x") + QString(119, u'.'), 1},
        // 4 letters, 2 kana: not CJK-heavy, 241 units fit.
        {"2 of 4 letters kana", QString::fromUtf16(u"\u3042\u3044") + QString(118, u'.'),
         QStringLiteral("xy") + QString(118, u'.'), 2},
    };
    for (const Case& c : cases) {
        const QList<ReadingSegment> segments{segment(c.first), segment(c.second, true)};
        // A count of 2 means the second segment was joined, 1 that the limit kept it out.
        EXPECT_EQ(ContinuationSynthesis::group(segments, 0, 2).range.count(), c.expectedMembers) << c.name;
    }
}

TEST(ContinuationGroupTest, SpokenWeightCountsVisibleCharacters)
{
    // Text with nothing visible still weighs 1, since a zero weight would make the split fail.
    EXPECT_EQ(spokenWeight(""), 1);
    EXPECT_EQ(spokenWeight(" \t\n"), 1);
    EXPECT_EQ(spokenWeight("..."), 3);
    EXPECT_EQ(spokenWeight("a b"), 2);
    // A base with a combining mark and an emoji with a modifier are one character each.
    EXPECT_EQ(spokenWeight(QString::fromUtf16(u"e\u0301 \U0001F44D\U0001F3FD")), 2);
}

TEST(ContinuationGroupTest, CjkOrKanaScalarsKeepsOnlyTheirRanges)
{
    // U+20000 takes two UTF-16 units and must be kept as a pair. Of the two halfwidth characters,
    // U+FF66 is kept and the sound mark U+FF9E is dropped.
    EXPECT_EQ(cjkOrKanaScalarsOnly(QString::fromUtf16(u"a\u3042b\u4E00\U00020000\uFF66\uFF9E")),
              QString::fromUtf16(u"\u3042\u4E00\U00020000\uFF66"));
}

TEST(ContinuationSplitTest, SplitsInProportionToWeights)
{
    const TTSAudioChunk audio{QList<float>(10, 0.5f), 24000};
    // The weights add up to 10, the number of samples, so each piece gets exactly its weight in
    // samples.
    auto pieces = ContinuationSynthesis::split(audio, Group{{0, 3}, "a b cccccccc", {1, 1, 8}});
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 3);
    EXPECT_EQ((*pieces)[0].samples.size(), 1);
    EXPECT_EQ((*pieces)[1].samples.size(), 1);
    EXPECT_EQ((*pieces)[2].samples.size(), 8);
    for (const TTSAudioChunk& piece : *pieces)
        EXPECT_EQ(piece.sampleRate, 24000);
}

TEST(ContinuationSplitTest, InconsistentInputIsNoAudio)
{
    const TTSAudioChunk two{QList<float>(2, 0.1f), 24000};
    const TTSAudioChunk ten{QList<float>(10, 0.1f), 24000};
    // In order: fewer samples than members, a zero weight, two weights for three members, an empty
    // range, and a sample rate of zero.
    const QList<std::pair<TTSAudioChunk, Group>> cases{
        {two, Group{{0, 3}, "a b c", {1, 1, 1}}},
        {ten, Group{{0, 3}, "a b c", {1, 0, 1}}},
        {ten, Group{{0, 3}, "a b", {1, 1}}},
        {ten, Group{{0, 0}, "", {}}},
        {TTSAudioChunk{QList<float>(10, 0.1f), 0}, Group{{0, 1}, "a", {1}}},
    };
    for (const auto& [audio, group] : cases) {
        auto pieces = ContinuationSynthesis::split(audio, group);
        ASSERT_FALSE(pieces);
        EXPECT_EQ(pieces.error(), SpeechError::noAudio);
    }
}

TEST(ContinuationSplitTest, RandomSplitsCoverTheAudioWithNonEmptyPieces)
{
    // The fixed seed repeats the same 500 rounds on every run, so a failure can be reproduced.
    QRandomGenerator random(4242);
    for (int round = 0; round < 500; ++round) {
        // The upper bound is exclusive, which gives one to three members, the sizes that grouping
        // can produce.
        const qint64 members = random.bounded(1, 4);
        Group group{{0, members}, "x", {}};
        for (qint64 k = 0; k < members; ++k)
            group.weights.append(random.bounded(1, 1000));
        // There is at least one sample per member; with fewer the split would be refused.
        const qsizetype length = random.bounded(int(members), 5000);
        const TTSAudioChunk audio{QList<float>(length, 0.25f), 24000};
        auto pieces = ContinuationSynthesis::split(audio, group);
        ASSERT_TRUE(pieces);
        qsizetype total = 0;
        for (const TTSAudioChunk& piece : *pieces) {
            // Strict proportion could leave a piece empty: weights 1, 999 and 999 over 3 samples
            // give the first about 0.0015 of a sample. It must still get one, and the total must
            // not change.
            EXPECT_FALSE(piece.samples.isEmpty());
            total += piece.samples.size();
        }
        EXPECT_EQ(total, length);
    }
}

} // namespace
} // namespace lumavoce
