/*
 * Tests small checks on text that is to be spoken: whether it has content, where it holds
 * decorative symbols, whether it is nothing but ornament, and whether removed ranges leave
 * anything to say.
 */
#include "planning/text/speech_text_helpers.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QString sparkles = QStringLiteral("\u2728");
const QString star = QStringLiteral("\u2726");
const QString whiteStar = QStringLiteral("\u2727");
const QString moon = QStringLiteral("\U0001F319");

TEST(SpeechTextHelpersTest, ContentAndDecorativeSymbols)
{
    EXPECT_FALSE(hasNonWhitespaceContent(u""_qs));
    EXPECT_FALSE(hasNonWhitespaceContent(QStringLiteral(" \t\u2028\u3000\r\n")));
    // A zero-width space prints nothing but is not white space, so it counts as content.
    EXPECT_TRUE(hasNonWhitespaceContent(QStringLiteral("\u200B")));

    struct Case {
        QString text;
        QList<SourceRange> ranges;
        bool ornament;
    };
    // A symbol counts only if no other character touches it, though another symbol may. An
    // ornament is a text of such symbols and white space, with at least one symbol.
    const Case cases[] = {
        {sparkles, {{0, 1}}, true},
        {moon, {{0, 2}}, true},
        {u"a "_qs + star + u" b"_qs, {{2, 1}}, false},
        {star + whiteStar, {{0, 1}, {1, 1}}, true},
        {u" "_qs + star + u"\r\n"_qs + whiteStar + u" "_qs, {{1, 1}, {4, 1}}, true},
        {u"a"_qs + star, {}, false},
        {star + u"b"_qs, {}, false},
        {star + QStringLiteral("\uFE0F"), {}, false}, // with a variation selector: another character
        {u""_qs, {}, false},
        {u"   "_qs, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decorativeSymbolRanges(c.text), c.ranges) << c.text.toStdString();
        EXPECT_EQ(isDecorativeOrnamentText(c.text), c.ornament) << c.text.toStdString();
    }
}

TEST(SpeechTextHelpersTest, RemainsEmptyAfterRemovingRanges)
{
    // The text "  note  " starts at page offset 10.
    const QString text = u"  note  "_qs;
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(text, 10, {}));
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(u"   "_qs, 10, {{0, 10}, {13, 2}})); // touches nothing
    EXPECT_TRUE(remainsEmptyAfterRemovingRanges(text, 10, {{12, 4}}));
    // Neither range covers the word alone; together they reach over its units 12 to 15.
    EXPECT_TRUE(remainsEmptyAfterRemovingRanges(text, 10, {{0, 14}, {14, 2}}));
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(text, 10, {{12, 3}}));
    // An empty range and one that ends before the text remove nothing.
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(text, 10, {{12, 0}, {-1, 5}}));
}

} // namespace
} // namespace lumavoce
