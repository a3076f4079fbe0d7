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
    EXPECT_TRUE(hasNonWhitespaceContent(QStringLiteral("\u200B")));

    struct Case {
        QString text;
        QList<SourceRange> ranges;
        bool ornament;
    };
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
    EXPECT_TRUE(remainsEmptyAfterRemovingRanges(text, 10, {{0, 14}, {14, 2}}));
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(text, 10, {{12, 3}}));
    EXPECT_FALSE(remainsEmptyAfterRemovingRanges(text, 10, {{12, 0}, {-1, 5}}));
}

TEST(SpeechTextHelpersTest, RomanNumeralsRoundTripAndRefusals)
{
    for (int value = 1; value <= 3999; ++value)
        ASSERT_EQ(romanNumeralValue(canonicalRomanNumeral(value)), value) << value;
    EXPECT_EQ(canonicalRomanNumeral(3888), u"MMMDCCCLXXXVIII"_qs);
    EXPECT_EQ(canonicalRomanNumeral(3888).size(), 15);
    EXPECT_EQ(romanNumeralValue(u"IV"_qs), 4);
    for (const QString& refused : {u"IIII"_qs, u"IM"_qs, u"iv"_qs, u""_qs, u"VX"_qs, u"MMMM"_qs, u"IVI"_qs,
                                   u"XIIIIIIIIIIIIIII"_qs, u"X I"_qs, QStringLiteral("\u2163")})
        EXPECT_EQ(romanNumeralValue(refused), std::nullopt) << refused.toStdString();
    EXPECT_EQ(canonicalRomanNumeral(0), QString());
    EXPECT_EQ(canonicalRomanNumeral(4000), QString());
}

SourcePage pageWith(const QString& text)
{
    SourcePage page;
    page.canonicalText = text;
    page.globalUTF16Range = {0, text.size()};
    return page;
}

TEST(SpeechTextHelpersTest, SemanticRanges)
{
    using Role = SourceTextBlockRole;
    // "Title\n\nBody one.\nBody two." : blocks (0,5) heading, (7,9) and (17,9) paragraphs.
    const QString text = u"Title\n\nBody one.\nBody two."_qs;
    SourcePage page = pageWith(text);
    page.textBlocks = QList<SourceTextBlock>{{{0, 5}, Role::heading}, {{7, 9}, Role::paragraph}, {{17, 9}, Role::paragraph}};
    EXPECT_TRUE(hasValidSemanticRanges(page));

    struct Case {
        const char* name;
        std::function<void(SourcePage&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"footnotes without blocks", [](SourcePage& p) { p.textBlocks.reset(); p.footnoteRanges = SourceRanges{}; }, false},
        {"no blocks, no lists", [](SourcePage& p) { p.textBlocks.reset(); }, true},
        {"empty block list over text", [](SourcePage& p) { p.textBlocks = QList<SourceTextBlock>{}; }, false},
        {"text left outside", [](SourcePage& p) { p.textBlocks->removeLast(); }, false},
        {"overlap", [](SourcePage& p) { (*p.textBlocks)[1].sourceRange = {4, 12}; }, false},
        {"reading order", [](SourcePage& p) { p.blockReadingOrder = SourceRanges{{17, 9}, {0, 5}, {7, 9}}; }, true},
        {"reading order twice", [](SourcePage& p) { p.blockReadingOrder = SourceRanges{{17, 9}, {17, 9}, {7, 9}}; }, false},
        {"footnote on paragraph", [](SourcePage& p) { p.footnoteRanges = SourceRanges{{17, 9}}; }, true},
        {"footnote on heading", [](SourcePage& p) { p.footnoteRanges = SourceRanges{{0, 5}}; }, false},
        {"footnotes descending", [](SourcePage& p) { p.footnoteRanges = SourceRanges{{17, 9}, {7, 9}}; }, false},
        {"continuation after paragraph", [](SourcePage& p) { p.blockContinuationRanges = SourceRanges{{17, 9}}; }, true},
        {"continuation after heading", [](SourcePage& p) { p.blockContinuationRanges = SourceRanges{{7, 9}}; }, false},
        {"continuation first in order", [](SourcePage& p) {
             p.blockReadingOrder = SourceRanges{{17, 9}, {0, 5}, {7, 9}};
             p.blockContinuationRanges = SourceRanges{{17, 9}};
         }, false},
        {"omission and label overlap", [](SourcePage& p) {
             p.narrationOmissionRanges = SourceRanges{{7, 4}};
             p.genericImageLabelRanges = SourceRanges{{10, 2}};
         }, false},
        {"omissions disjoint", [](SourcePage& p) { p.narrationOmissionRanges = SourceRanges{{7, 4}, {12, 3}}; }, true},
        {"ordinal mid-line", [](SourcePage& p) { p.chapterOrdinalRanges = SourceRanges{{0, 1}}; }, false},
    };
    for (const Case& c : cases) {
        SourcePage changed = page;
        c.change(changed);
        EXPECT_EQ(hasValidSemanticRanges(changed), c.valid) << c.name;
    }

    SourcePage chapter = pageWith(u"IV\n\nText\n\nimage\n\nIIII"_qs);
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}};
    chapter.genericImageLabelRanges = SourceRanges{{10, 5}};
    EXPECT_TRUE(hasValidSemanticRanges(chapter));
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}, {17, 4}}; // not canonical
    EXPECT_FALSE(hasValidSemanticRanges(chapter));
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}};
    chapter.genericImageLabelRanges = SourceRanges{{4, 4}}; // "Text" is no image label
    EXPECT_FALSE(hasValidSemanticRanges(chapter));

    // A block that ends between a letter and its combining accent.
    SourcePage accented = pageWith(QStringLiteral("cafe\u0301"));
    accented.textBlocks = QList<SourceTextBlock>{{{0, 4}, Role::paragraph}};
    EXPECT_FALSE(hasValidSemanticRanges(accented));
    accented.textBlocks = QList<SourceTextBlock>{{{0, 5}, Role::paragraph}};
    EXPECT_TRUE(hasValidSemanticRanges(accented));
}

} // namespace
} // namespace lumavoce
