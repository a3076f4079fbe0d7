/*
 * Checks the two Roman numeral conversions against each other over their whole range, then checks
 * hasValidSemanticRanges on small pages built in memory. Each page starts from pageWith, which
 * sets only the text and its global range; the tests add blocks and range lists on top. Ranges are
 * written as start and length in UTF-16 units, so {7, 9} covers units 7 to 15. Most verdicts come
 * from a table whose entries each alter a fresh copy of one valid page.
 */
#include "documents/semantic_ranges.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumavoce {
namespace {

TEST(SemanticRanges, RomanNumeralsRoundTripAndRefusals)
{
    // The round trip covers 1 to 3999, the values that have a numeral here. ASSERT stops at the
    // first mismatch, so a broken conversion doesn't print thousands of failures.
    for (int value = 1; value <= 3999; ++value)
        ASSERT_EQ(romanNumeralValue(canonicalRomanNumeral(value)), value) << value;
    // 3888 gives the longest numeral in the range: MMM, DCCC, LXXX and VIII are 3 + 4 + 4 + 4 = 15
    // letters.
    EXPECT_EQ(canonicalRomanNumeral(3888), u"MMMDCCCLXXXVIII"_qs);
    EXPECT_EQ(canonicalRomanNumeral(3888).size(), 15);
    EXPECT_EQ(romanNumeralValue(u"IV"_qs), 4);
    // Only the canonical uppercase spelling counts. IIII adds up to 4 but is refused because 4 is
    // written IV, MMMM would be 4000, and the last entry is a single Unicode character that looks
    // like IV.
    for (const QString& refused : {u"IIII"_qs, u"IM"_qs, u"iv"_qs, u""_qs, u"VX"_qs, u"MMMM"_qs, u"IVI"_qs,
                                   u"XIIIIIIIIIIIIIII"_qs, u"X I"_qs, QStringLiteral("\u2163")})
        EXPECT_EQ(romanNumeralValue(refused), std::nullopt) << refused.toStdString();
    // Values just outside the range on both sides give an empty string, not a best effort.
    EXPECT_EQ(canonicalRomanNumeral(0), QString());
    EXPECT_EQ(canonicalRomanNumeral(4000), QString());
}

SourcePage pageWith(const QString& text)
{
    SourcePage page;
    page.canonicalText = text;
    // The range starts at 0 and is as long as the text, so page offsets and global offsets are the
    // same in these tests.
    page.globalUTF16Range = {0, text.size()};
    return page;
}

TEST(SemanticRanges, PageRangesAgreeWithTextAndBlocks)
{
    using Role = SourceTextBlockRole;
    // "Title\n\nBody one.\nBody two." : blocks (0,5) heading, (7,9) and (17,9) paragraphs.
    const QString text = u"Title\n\nBody one.\nBody two."_qs;
    SourcePage page = pageWith(text);
    // The blocks leave out only units 5, 6 and 16, which are line breaks. Text outside the blocks
    // is otherwise refused, as the case that drops the last block shows.
    page.textBlocks =
        QList<SourceTextBlock>{{{0, 5}, Role::heading}, {{7, 9}, Role::paragraph}, {{17, 9}, Role::paragraph}};
    EXPECT_TRUE(hasValidSemanticRanges(page));

    struct Case {
        const char* name;
        // Alters the copy in place; the field after it is the verdict expected for the altered
        // page.
        std::function<void(SourcePage&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"footnotes without blocks",
         [](SourcePage& p) {
             p.textBlocks.reset();
             // An empty list still counts as present, so it is refused without blocks, while a
             // page with neither is valid.
             p.footnoteRanges = SourceRanges{};
         },
         false},
        {"no blocks, no lists", [](SourcePage& p) { p.textBlocks.reset(); }, true},
        {"empty block list over text", [](SourcePage& p) { p.textBlocks = QList<SourceTextBlock>{}; }, false},
        {"text left outside", [](SourcePage& p) { p.textBlocks->removeLast(); }, false},
        {"overlap",
         [](SourcePage& p) {
             (*p.textBlocks)[1].sourceRange = {4, 12};
         },
         false},
        {"reading order",
         [](SourcePage& p) {
             // Reading order may differ from text order, but it has to name the blocks' ranges,
             // each once.
             p.blockReadingOrder = SourceRanges{{17, 9}, {0, 5}, {7, 9}};
         },
         true},
        {"reading order twice",
         [](SourcePage& p) {
             // Three entries for three blocks, yet {17, 9} comes twice and the heading is missing,
             // so a check of the count alone would not catch it.
             p.blockReadingOrder = SourceRanges{{17, 9}, {17, 9}, {7, 9}};
         },
         false},
        {"footnote on paragraph",
         [](SourcePage& p) {
             p.footnoteRanges = SourceRanges{{17, 9}};
         },
         true},
        {"footnote on heading",
         [](SourcePage& p) {
             p.footnoteRanges = SourceRanges{{0, 5}};
         },
         false},
        {"footnotes descending",
         [](SourcePage& p) {
             // Both ranges are paragraphs and would do as footnotes; only their falling order is
             // wrong.
             p.footnoteRanges = SourceRanges{{17, 9}, {7, 9}};
         },
         false},
        {"continuation after paragraph",
         [](SourcePage& p) {
             p.blockContinuationRanges = SourceRanges{{17, 9}};
         },
         true},
        {"continuation after heading",
         [](SourcePage& p) {
             // The block before {7, 9} is the heading, and a continuation has to follow a
             // paragraph.
             p.blockContinuationRanges = SourceRanges{{7, 9}};
         },
         false},
        {"continuation first in order",
         [](SourcePage& p) {
             // In text order {17, 9} follows a paragraph, but here it is read first and has
             // nothing to continue. The check thus goes by reading order when there is one.
             p.blockReadingOrder = SourceRanges{{17, 9}, {0, 5}, {7, 9}};
             p.blockContinuationRanges = SourceRanges{{17, 9}};
         },
         false},
        {"omission and label overlap",
         [](SourcePage& p) {
             // Units 7 to 10 are omitted and the label takes 10 and 11, so the two lists share
             // unit 10. Ranges must stay apart across these lists, not just within one.
             p.narrationOmissionRanges = SourceRanges{{7, 4}};
             p.genericImageLabelRanges = SourceRanges{{10, 2}};
         },
         false},
        {"omissions disjoint",
         [](SourcePage& p) {
             p.narrationOmissionRanges = SourceRanges{{7, 4}, {12, 3}};
         },
         true},
        {"ordinal mid-line",
         [](SourcePage& p) {
             // Covers just the T of "Title", so the range ends inside a line.
             p.chapterOrdinalRanges = SourceRanges{{0, 1}};
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        SourcePage changed = page;
        c.change(changed);
        EXPECT_EQ(hasValidSemanticRanges(changed), c.valid) << c.name;
    }

    // Offsets: IV at 0, Text at 4, image at 10, IIII at 17. The page has no blocks, so ordinals
    // and image labels, unlike footnotes, are accepted without them.
    SourcePage chapter = pageWith(u"IV\n\nText\n\nimage\n\nIIII"_qs);
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}};
    chapter.genericImageLabelRanges = SourceRanges{{10, 5}};
    EXPECT_TRUE(hasValidSemanticRanges(chapter));
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}, {17, 4}}; // not canonical
    EXPECT_FALSE(hasValidSemanticRanges(chapter));
    // Puts the valid ordinals back so that the label is the only thing left to refuse.
    chapter.chapterOrdinalRanges = SourceRanges{{0, 2}};
    chapter.genericImageLabelRanges = SourceRanges{{4, 4}}; // "Text" is no image label
    EXPECT_FALSE(hasValidSemanticRanges(chapter));

    // A block that ends between a letter and its combining accent.
    SourcePage accented = pageWith(QStringLiteral("cafe\u0301"));
    accented.textBlocks = QList<SourceTextBlock>{{{0, 4}, Role::paragraph}};
    EXPECT_FALSE(hasValidSemanticRanges(accented));
    // The accent is a UTF-16 unit of its own, so the text has 5 units and the block must take all
    // of them.
    accented.textBlocks = QList<SourceTextBlock>{{{0, 5}, Role::paragraph}};
    EXPECT_TRUE(hasValidSemanticRanges(accented));
}

} // namespace
} // namespace lumavoce
