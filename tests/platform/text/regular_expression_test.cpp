/*
 * Pins down how the regular expression wrapper behaves with ICU syntax: match positions, options,
 * error reports, replacement, matcher regions and use from several threads. Patterns are compiled
 * through makeRegularExpression, which returns either an expression or an error; tests that need a
 * working one go through compiled. Ranges are a location and a length in UTF-16 units, so they fit
 * QString indexes directly.
 */
#include "platform/text/regular_expression.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumavoce {
namespace {

RegularExpression compiled(const QString& pattern, RegularExpressionOptions options = {})
{
    auto regex = makeRegularExpression(pattern, options);
    // An expectation, because gtest's fatal assertions cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(regex.hasValue()) << pattern.toStdString();
    return *regex;
}

TEST(RegularExpressionTest, IcuSyntaxThatPcreReadsDifferently)
{
    struct Case {
        const char16_t* pattern;
        RegularExpressionOptions options;
        QString text;
        TextRange expected; // location -1: no match
    };
    const Case cases[] = {
        // \uXXXX escapes and a soft hyphen.
        {u"a\\u00ADb", {}, QStringLiteral("xa\u00ADb"), {1, 3}},
        // (?m) treats U+2028 as a line end, so ^ matches right after it.
        {u"(?m)^b", {}, QStringLiteral("a\u2028b"), {2, 1}},
        {u"(?m)a$", {}, QStringLiteral("a\u0085b"), {0, 1}},
        {u"^b", {}, QStringLiteral("a\u2028b"), {-1, 0}},
        // Unicode \s includes NBSP and ideographic space.
        {u"\\s+", {}, QStringLiteral("x\u00A0\u3000y"), {1, 2}},
        // \p classes and supplementary-plane scalars count two units.
        {u"\\p{So}", {}, QStringLiteral("ab\U0001F319"), {2, 2}},
        {u"[\\p{L}\\p{M}]+", {}, QStringLiteral("1e\u0301t2"), {1, 3}},
        {u"HELLO", RegularExpressionOption::caseInsensitive, QStringLiteral("say hello"), {4, 5}},
        {u"a.b", RegularExpressionOption::ignoreMetacharacters, QStringLiteral("axb a.b"), {4, 3}},
        {u"a.b", {}, QStringLiteral("a\nb"), {-1, 0}},
        {u"a.b", RegularExpressionOption::dotMatchesLineSeparators, QStringLiteral("a\nb"), {0, 3}},
        // Look-behind sees before the search start.
        {u"(?<=x)y", {}, QStringLiteral("xy"), {1, 1}},
    };
    for (const Case& c : cases) {
        const RegularExpression regex = compiled(QString::fromUtf16(c.pattern), c.options);
        const auto match = regex.firstMatch(c.text);
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        // A negative location stands for no match, so its length of 0 is not compared.
        if (c.expected.location < 0) {
            EXPECT_FALSE(match.has_value());
        } else {
            ASSERT_TRUE(match.has_value());
            EXPECT_EQ(match->range(), c.expected);
        }
    }
}

TEST(RegularExpressionTest, HyphenationPatternMatchesAcrossLineSeparator)
{
    // Letters, then one or more groups of a hyphen character, optional blanks, one line break,
    // optional blanks and more letters. "\r\n" is listed before "\r" so that the pair is taken as
    // one break. In the text below, "a" is followed by a space, not a hyphen, so the match begins
    // at "sen"; the full stop is not a letter and stays out.
    const RegularExpression regex = compiled(
        u"[\\p{L}\\p{M}]+(?:[-\\u00AD\\u2010\\u2011][\\t\\p{Zs}]*(?:\\r\\n|\\r|\\n|\\u2028)[\\t\\p{Zs}]*[\\p{L}\\p{M}]+)+"_qs);
    const QString text = QStringLiteral("a sen\u00AD\u2028 tence.");
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text(), QStringLiteral("sen\u00AD\u2028 tence"));
}

TEST(RegularExpressionTest, BadPatternReportsIcuError)
{
    // Each pattern is broken in its own way: an open group, an open set, a repeat whose maximum is
    // below its minimum, an unknown property, and a repeat with nothing before it.
    for (const char16_t* pattern : {u"(abc", u"[a-", u"a{2,1}", u"\\p{NoSuchProperty}", u"*"}) {
        const auto regex = makeRegularExpression(QString::fromUtf16(pattern));
        ASSERT_FALSE(regex.hasValue()) << QString::fromUtf16(pattern).toStdString();
        EXPECT_NE(regex.error().code, 0);
        EXPECT_TRUE(regex.error().name.startsWith(u"U_")) << regex.error().name.toStdString();
        // The readable message must include ICU's symbolic name, so a log entry can be looked up.
        EXPECT_TRUE(regex.error().message().contains(regex.error().name));
    }
}

TEST(RegularExpressionTest, GroupsIterationAndReplacement)
{
    const RegularExpression regex = compiled(u"(\\d+)(x)?"_qs);
    // By unit: "12" at 0, "x" at 2, "3" at 4, the moon at 6 and 7, "45" at 9. The moon's two units
    // are why the last match is at 9 and not 8.
    const QString text = QStringLiteral("12x 3 \U0001F319 45");
    const std::vector<RegularExpressionMatch> matches = regex.allMatches(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].captured(1), u"12"_qs);
    EXPECT_EQ(matches[0].groupRange(2), (TextRange{2, 1}));
    // The optional group took no part in this match, so it has no range, and its captured text is
    // empty.
    EXPECT_EQ(matches[1].groupRange(2), std::nullopt);
    EXPECT_EQ(matches[1].captured(2), QString());
    EXPECT_EQ(matches[2].range(), (TextRange{9, 2}));
    EXPECT_EQ(regex.captureGroupCount(), 2);

    int visited = 0;
    // The callback's result decides whether to go on: it returns true after the first match and
    // false after the second, so the third is not visited.
    regex.forEachMatch(text, [&](const RegularExpressionMatch&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);

    // Empty matches advance instead of looping.
    EXPECT_EQ(compiled(u"x*"_qs).allMatches(u"ab"_qs).size(), 3u);

    EXPECT_EQ(regex.replacingAllMatches(u"a1b22"_qs, u"<$1>"_qs), u"a<1>b<22>"_qs);
    // A reference to a group the pattern does not have gives no result at all, rather than the
    // text unchanged.
    EXPECT_EQ(regex.replacingAllMatches(u"a1"_qs, u"$9"_qs), std::nullopt);
    EXPECT_TRUE(compiled(u"\\d+"_qs).matchesEntirely(u"123"_qs));
    EXPECT_FALSE(compiled(u"\\d+"_qs).matchesEntirely(u"123a"_qs));
}

TEST(RegularExpressionTest, MatcherRegionBounds)
{
    const QString text = u"abcab"_qs;
    // The expression is a temporary that is gone after this statement, so the matcher must keep
    // what it needs by itself.
    RegularExpressionMatcher lookBehind = compiled(u"(?<=a)b"_qs).matcher(text);
    // Transparent bounds let the look-behind see the "a" at 0, just outside the region that starts
    // at 1. With opaque bounds the "b" at 1 would not match.
    lookBehind.setTransparentBounds(true);
    // The second number is an end position, not a length: 1 to 5 reaches the end of the five-unit
    // text.
    lookBehind.setRegion(1, 5);
    ASSERT_TRUE(lookBehind.findNext());
    EXPECT_EQ(lookBehind.range(), (TextRange{1, 1}));
    ASSERT_TRUE(lookBehind.findNext());
    EXPECT_EQ(lookBehind.range(), (TextRange{4, 1}));
    EXPECT_FALSE(lookBehind.findNext());
    // A start position beyond the text counts as no match.
    EXPECT_FALSE(lookBehind.findFrom(99));

    RegularExpressionMatcher anchored = compiled(u"^b"_qs).matcher(text);
    anchored.setRegion(1, 3);
    // By default ^ matches at the start of the region, here the "b" at 1.
    EXPECT_TRUE(anchored.lookingAt());
    anchored.setAnchoringBounds(false);
    // The region is set again so that the search begins afresh at 1. With anchoring bounds off, ^
    // matches only at the true start of the text, which lies outside the region.
    anchored.setRegion(1, 3);
    EXPECT_FALSE(anchored.findNext());
}

TEST(RegularExpressionTest, SharedAcrossThreads)
{
    // One expression is used by the four threads at once through a reference, with no lock around
    // it.
    const RegularExpression regex = compiled(u"\\p{L}+"_qs);
    std::vector<std::thread> threads;
    std::atomic<int> total{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                total += int(regex.allMatches(u"one two three"_qs).size());
        });
    }
    // Joined before total is read, and before regex and total, which the threads refer to, are
    // destroyed.
    for (std::thread& thread : threads)
        thread.join();
    // Three words per call, 200 calls in each of 4 threads: 2400 matches. Matching state shared
    // between threads could show up as a different total.
    EXPECT_EQ(total.load(), 4 * 200 * 3);
}

} // namespace
} // namespace lumavoce
