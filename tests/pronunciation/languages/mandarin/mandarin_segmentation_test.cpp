/*
 * Exercises the path from Chinese text to phonemes on the small fixture: cutting into words,
 * reading them, and the spans that tie each piece of source to its phonemes. Most tests call
 * segment and check its result with expectTiling, which requires the spans to cover both strings
 * without gaps. Others call bestRoute or hmmSegment directly, since ties between routes or states
 * are hard to see from the phonemes alone. Offsets and lengths are in UTF-16 units throughout.
 */
#include "mandarin_fixture.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace lumavoce::testing;
using Kind = MandarinFrontendError::Kind;

// Holds just the four numbers of a MandarinPhoneSpan, so that the table can list and compare them
// without the pinyin. The order is source start and length, then phoneme start and length.
struct Span {
    qsizetype source;
    qsizetype sourceLength;
    qsizetype phoneme;
    qsizetype phonemeLength;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spansOf(const MandarinPronunciation& pronunciation)
{
    std::vector<Span> spans;
    for (const MandarinPhoneSpan& span : pronunciation.spans)
        spans.push_back({span.sourceLocation, span.sourceLength, span.phonemeLocation, span.phonemeLength});
    return spans;
}

// 好 takes one UTF-16 unit, so the argument is also the length that the input limit is measured
// against.
QString hanRun(qsizetype length)
{
    return QString(length, QChar(u'好'));
}

// Checks that the spans tile the text and the phonemes, in order, from 0 to their ends.
void expectTiling(const MandarinPronunciation& pronunciation)
{
    qsizetype source = 0;
    qsizetype phoneme = 0;
    for (const MandarinPhoneSpan& span : pronunciation.spans) {
        // A failed ASSERT leaves only this helper, and the calling test carries on with its next
        // statement.
        ASSERT_EQ(span.sourceLocation, source) << pronunciation.source.toStdString();
        ASSERT_GT(span.sourceLength, 0);
        ASSERT_EQ(span.phonemeLocation, phoneme) << pronunciation.source.toStdString();
        // Zero is valid here but not for the source: leading whitespace, for instance, keeps its
        // own span and yields no phonemes.
        ASSERT_GE(span.phonemeLength, 0);
        ASSERT_FALSE(span.isLatin);
        source += span.sourceLength;
        phoneme += span.phonemeLength;
    }
    EXPECT_EQ(source, pronunciation.source.size());
    EXPECT_EQ(phoneme, pronunciation.phonemes.size());
}

// Some rows break two rules at once to fix which is reported. An overlong text wins over a bad
// limit, so 4097 units with limit 0 give inputTooLong. An unsupported character wins over a
// missing reading that stands before it, so 馆a reports the a at offset 1.
TEST(MandarinSegmentation, EdgeCases)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        // Success: the phonemes and, when given, the spans.
        QString phonemes;
        std::vector<Span> spans;
        // Failure: its kind and, for offsets and limits, count and limit.
        std::optional<MandarinFrontendError> error;
    };
    // The count field has two uses. For a character that cannot be read it is the offset in the
    // source: in 𠀀你1好 the first character takes two units, so the 1 is at 3. For an exceeded limit
    // it is the length that was needed, as in 7 against 6.
    const auto error = [](Kind kind, QString detail = {}, qsizetype count = 0, qsizetype limit = 0) {
        return std::optional(MandarinFrontendError{kind, std::move(detail), count, limit});
    };
    // A space between two words belongs to the second word's span unless the source has one of its
    // own. 中国世界 gives {2, 2, 8, 8}, where the 8 phoneme units are a space and 7 for 世界. In 中国 世界
    // the source space takes {2, 1, 8, 1} and the word keeps 7. After a comma, whose reading
    // already ends in a space, none is added.
    const Case cases[] = {
        {"4096 units", hanRun(4096), 65536, {}, {}, std::nullopt},
        {"4097 units, even with a bad limit", hanRun(4097), 0, {}, {}, error(Kind::inputTooLong)},
        {"limit 0", "你好", 0, {}, {}, error(Kind::invalidResource)},
        {"limit 65537", "你好", 65537, {}, {}, error(Kind::invalidResource)},
        {"punctuation and space only", "，。 《》", 100, {}, {}, error(Kind::emptyPronunciation)},
        {"a Latin letter", "你好a", 100, {}, {}, error(Kind::unsupportedSource, "a", 2)},
        {"a digit after an astral character", "𠀀你1好", 100, {}, {}, error(Kind::unsupportedSource, "1", 3)},
        {"unsupported before a missing reading", "馆a", 100, {}, {}, error(Kind::unsupportedSource, "a", 1)},
        {"an astral Han character",
         "𠀀，你好",
         100,
         "xɤ→, ni↓xau↓",
         {{0, 2, 0, 3}, {2, 1, 3, 2}, {3, 2, 5, 7}},
         std::nullopt},
        {"two words in one run",
         "中国世界",
         100,
         "ꭧʊ→ŋkwo↗ ʂɨ↘ʨje↘",
         {{0, 2, 0, 8}, {2, 2, 8, 8}},
         std::nullopt},
        {"two words and one space",
         "中国 世界",
         100,
         "ꭧʊ→ŋkwo↗ ʂɨ↘ʨje↘",
         {{0, 2, 0, 8}, {2, 1, 8, 1}, {3, 2, 9, 7}},
         std::nullopt},
        {"a full-width comma",
         "你好，世界",
         100,
         "ni↓xau↓, ʂɨ↘ʨje↘",
         {{0, 2, 0, 7}, {2, 1, 7, 2}, {3, 2, 9, 7}},
         std::nullopt},
        {"leading and trailing brackets",
         "《你好》",
         100,
         "“ni↓xau↓”",
         {{0, 1, 0, 1}, {1, 2, 1, 7}, {3, 1, 8, 1}},
         std::nullopt},
        {"trailing full stop", "你好。", 100, "ni↓xau↓.", {{0, 2, 0, 7}, {2, 1, 7, 1}}, std::nullopt},
        {"leading space and newline",
         " \n你好",
         100,
         "ni↓xau↓",
         {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 7}},
         std::nullopt},
        {"longest word of the dictionary", "中国人", 100, "ꭧʊ→ŋkwo↗ɻə↗n", {{0, 3, 0, 12}}, std::nullopt},
        {"a rare word of frequent characters, read one by one",
         "丙丁",
         100,
         "pi↓ŋ ti→ŋ",
         {{0, 1, 0, 4}, {1, 1, 4, 5}},
         std::nullopt},
        {"a phrase reading", "银行", 100, "i↗nxa↗ŋ", {}, std::nullopt},
        {"a single-character phrase beats the character", "乐", 100, "ɥe↘", {}, std::nullopt},
        {"no reading for a word's third character",
         "你好，博物馆",
         100,
         {},
         {},
         error(Kind::missingPronunciation, "馆", 5)},
        {"exactly the limit", "你好", 7, "ni↓xau↓", {}, std::nullopt},
        {"one past the limit", "你好", 6, {}, {}, error(Kind::phonemeLimitExceeded, {}, 7, 6)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto result = fixtureSegmenter().segment(each.text, each.limit);
        if (each.error) {
            ASSERT_FALSE(result);
            const auto* failure = std::get_if<MandarinFrontendError>(&result.error());
            ASSERT_NE(failure, nullptr);
            // Compares the whole error, so rows with no detail, count or limit also require those
            // fields to be empty or zero.
            EXPECT_EQ(*failure, *each.error);
            continue;
        }
        ASSERT_TRUE(result) << static_cast<int>(std::get<MandarinFrontendError>(result.error()).kind);
        EXPECT_EQ(result->source, each.text);
        // An empty string or list in the table means "not given". The row with 4096 units thus
        // relies on the source comparison and the tiling check alone.
        if (!each.phonemes.isEmpty()) {
            EXPECT_EQ(result->phonemes, each.phonemes);
        }
        if (!each.spans.empty()) {
            EXPECT_EQ(spansOf(*result), each.spans);
        }
        expectTiling(*result);
    }
}

TEST(MandarinSegmentation, WordsCarryTheirPinyin)
{
    // Punctuation and spaces have spans of their own with no pinyin. They appear as empty lists,
    // which keeps the seven entries in step with the text.
    const auto result = fixtureSegmenter().segment(QStringLiteral("我们，银行音乐重新 女"), 1000);
    ASSERT_TRUE(result);
    QList<QStringList> pinyin;
    for (const MandarinPhoneSpan& span : result->spans)
        pinyin.append(span.pinyin);
    const QList<QStringList> expected{{"wo3", "men5"}, {}, {"yin2", "hang2"}, {"yin1", "yue4"}, {"chong2", "xin1"}, {},
                                      {"nü3"}};
    EXPECT_EQ(pinyin, expected);
}

TEST(MandarinSegmentation, TiesPickTheLongerWordTheLaterStateAndAFinalS)
{
    // Every word equally likely: every route scores 0 and the longest word wins.
    const auto flat = loadEdited([](QJsonObject& o) {
        // With a total of 1 and a count of 1, each word has probability 1 and a logarithm of 0. 甲
        // plus 乙 therefore scores the same as 甲乙.
        o["totalFrequency"] = 1;
        o["frequencies"] = QJsonObject{{"甲", 1}, {"乙", 1}, {"甲乙", 1}};
    });
    ASSERT_TRUE(flat);
    const auto route = flat->bestRoute(QStringLiteral("甲乙"));
    ASSERT_TRUE(route);
    EXPECT_EQ(*route, QStringList{"甲乙"});

    // A model whose every score is 0: at each tie the later letter wins, and the path ends on S,
    // so each character stands alone. (Earlier letters and a final E would give 甲乙|丙.)
    const auto level = loadEdited([](QJsonObject& o) {
        // The tables still have to pass the loader's checks, so M keeps the minimum as its start
        // score and each transition row names just its permitted followers.
        o["hmmStart"] = QJsonObject{{"B", 0},
                                    {"M", MandarinLegacyFrontend::minimumLogProbability},
                                    {"E", MandarinLegacyFrontend::minimumLogProbability},
                                    {"S", 0}};
        o["hmmTransition"] = QJsonObject{{"B", QJsonObject{{"E", 0}, {"M", 0}}},
                                         {"M", QJsonObject{{"E", 0}, {"M", 0}}},
                                         {"E", QJsonObject{{"B", 0}, {"S", 0}}},
                                         {"S", QJsonObject{{"B", 0}, {"S", 0}}}};
        o["hmmEmission"] = QJsonObject{{"B", QJsonObject{{"甲", 0}, {"乙", 0}, {"丙", 0}}},
                                       {"M", QJsonObject{{"甲", 0}, {"乙", 0}, {"丙", 0}}},
                                       {"E", QJsonObject{{"甲", 0}, {"乙", 0}, {"丙", 0}}},
                                       {"S", QJsonObject{{"甲", 0}, {"乙", 0}, {"丙", 0}}}};
    });
    ASSERT_TRUE(level);
    const auto cut = level->hmmSegment(QStringLiteral("甲乙丙"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, (QStringList{"甲", "乙", "丙"}));
}

TEST(MandarinSegmentation, TheModelJoinsWhatItsTablesJoin)
{
    // Called directly because segment does not join this pair: in the edge cases above, 丙丁 is read
    // as two separate words.
    const auto cut = fixtureSegmenter().hmmSegment(QStringLiteral("丙丁的甲乙"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, (QStringList{"丙丁", "的", "甲乙"}));
    // Unknown to every state: the model still gives a valid cut.
    const auto unknown = fixtureSegmenter().hmmSegment(QStringLiteral("书读看花"));
    ASSERT_TRUE(unknown);
    // Only the joined text is compared. The cut points are left open, but no character may be
    // lost, repeated or moved.
    EXPECT_EQ(unknown->join(QString()), QStringLiteral("书读看花"));
}

TEST(MandarinSegmentation, RandomMixesTileTheTextAndThePhonemes)
{
    // The first 14 pieces can be spoken and the rest are marks or whitespace. The loop below
    // relies on that split, so a new spoken piece belongs in the first part and the 14 there has
    // to grow with it.
    const QStringList pieces{"你", "好", "世界", "中国人", "银行", "音乐", "𠀀", "〇", "丙",
                             "丁", "的", "很",   "书",     "花儿", "，",   "。", "《", "》",
                             " ",  "\n", "、",   "！",     "“",    "”",    "…",  "（", "）"};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(1, 40);
        // One position is reserved for a spoken piece. Without it a text could consist of marks
        // alone, and segment would return emptyPronunciation instead of a result.
        const int han = random.bounded(length);
        for (int i = 0; i < length; ++i)
            text += i == han ? pieces[random.bounded(14)] : pieces[random.bounded(pieces.size())];
        const auto result = fixtureSegmenter().segment(text, 65536);
        ASSERT_TRUE(result) << text.toStdString();
        expectTiling(*result);
        QString joined;
        // Rebuilds the phonemes from the spans in order, so a slice that is skipped or taken twice
        // shows up as different text.
        for (const MandarinPhoneSpan& span : result->spans)
            joined += result->phonemes.mid(span.phonemeLocation, span.phonemeLength);
        EXPECT_EQ(joined, result->phonemes);
    }
}

TEST(MandarinSegmentation, ACancelledTokenStopsTheWork)
{
    CancellationToken token;
    token.cancel();
    const auto result = fixtureSegmenter().segment(QStringLiteral("你好"), 100, token);
    // The text and limit are the ones that succeed elsewhere, which leaves the token as the only
    // cause of failure.
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

} // namespace
} // namespace lumavoce
