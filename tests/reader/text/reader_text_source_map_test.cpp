/*
 * Tests the map between a block's displayed text and the page text it came from, in both
 * directions. A map is a list of units, each pairing a display range with a source range, and any
 * range asked for is widened to the whole units it touches. White space that was collapsed, words
 * joined over a line break, replaced words and characters of several code units are where the two
 * sides differ in length. A map is made only if the block's text is what the page would show for
 * its range and edits; otherwise there is none.
 */
#include "reader/presentation/display_text.h"
#include "reader/reader_test_plans.h"
#include "reader/text/reader_text_source_map.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// Two leading spaces, "Hello" at 2, three spaces at 7, "world" at 10 and a line feed at 15:
// sixteen units, shown as eleven.
const QString sixteen = QStringLiteral("  Hello   world\n");

SourcePage pageWith(const QString& text, qint64 index = 0)
{
    SourcePage page;
    page.documentID = testDocumentID;
    page.pageIndex = index;
    page.canonicalText = text;
    return page;
}

// Derives the text with the display function itself, so the block agrees with its page until a
// test changes it.
ReaderBlock blockOver(const SourcePage& page, qint64 location, qint64 length)
{
    ReaderBlock block;
    block.id = readerBlockID(testDocumentID, page.pageIndex, {location, length});
    block.pageIndex = page.pageIndex;
    block.sourceRange = {location, length};
    block.text = readerDisplayText(page.canonicalText.mid(location, length));
    block.startSegmentIndex = 0;
    block.endSegmentIndex = 0;
    return block;
}

} // namespace

TEST(ReaderTextSourceMap, PairsCharactersAndGaps)
{
    const SourcePage page = pageWith(sixteen);
    const auto map = ReaderTextSourceMap::make(blockOver(page, 0, 16), page);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->units().size(), 11);
    using Unit = ReaderTextSourceMap::Unit;
    EXPECT_EQ(map->units()[0], (Unit{{0, 1}, {2, 1}}));
    EXPECT_EQ(map->units()[4], (Unit{{4, 1}, {6, 1}}));
    // The three spaces form one unit with a single displayed space, so touching any of them gives
    // display offset 5 and the displayed space gives back all three.
    EXPECT_EQ(map->units()[5], (Unit{{5, 1}, {7, 3}}));
    EXPECT_EQ(map->units()[6], (Unit{{6, 1}, {10, 1}}));
    EXPECT_EQ(map->units()[10], (Unit{{10, 1}, {14, 1}}));

    // The last letter of "Hello", the space and the "w" are display 4 to 6. In the source that is
    // 6 to 10, hence length 5.
    EXPECT_EQ(map->sourceRange(4, 3), (SourceRange{6, 5}));
    EXPECT_EQ(map->sourceRange(5, 1), (SourceRange{7, 3}));
    EXPECT_EQ(map->sourceRange(0, 11), (SourceRange{2, 13}));
    EXPECT_EQ(map->displayRange(0, 2), std::nullopt);
    EXPECT_EQ(map->displayRange(15, 1), std::nullopt); // the trailing line feed
    EXPECT_EQ(map->displayRange(8, 1), (TextRange{5, 1}));
    // A source range may run past the block and is cut to what is shown, whereas a display range
    // past the end is refused below.
    EXPECT_EQ(map->displayRange(0, 100), (TextRange{0, 11}));
    EXPECT_EQ(map->displayRange(6, 5), (TextRange{4, 3}));

    struct Bad {
        qint64 location;
        qint64 length;
    };
    // The last case would overflow if location and length were simply added, so the bounds have to
    // be checked without that sum.
    for (const Bad& bad : {Bad{0, 0}, Bad{-1, 2}, Bad{readerNotFoundLocation, 1}, Bad{10, 2}, Bad{11, 1},
                           Bad{1, std::numeric_limits<qint64>::max()}})
        EXPECT_EQ(map->sourceRange(bad.location, bad.length), std::nullopt) << bad.location << "," << bad.length;
}

TEST(ReaderTextSourceMap, WordsBrokenAtLineEndsHaveNoGap)
{
    const SourcePage page = pageWith(QStringLiteral("elec-\n tric on"));
    const auto map = ReaderTextSourceMap::make(blockOver(page, 0, 14), page);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->units().size(), 12);                     // "elec-tric on": nine characters, the space, "on"
    // Display 4 and 5 are source 4 and 7, so the range takes in the line feed and the space
    // between them. Unlike a collapsed gap, these two have no unit of their own.
    EXPECT_EQ(map->sourceRange(4, 2), (SourceRange{4, 4})); // "-t" spans the line break
    EXPECT_EQ(map->displayRange(5, 2), std::nullopt);       // the break itself shows as nothing
    EXPECT_EQ(map->displayRange(7, 1), (TextRange{5, 1}));
}

TEST(ReaderTextSourceMap, WordsShownAsSpokenMapToTheirWholeSource)
{
    // The foot of one page: "al-" shown as the whole word; the top of the next: its rest left out.
    const SourcePage foot = pageWith(QStringLiteral("not al-"));
    ReaderBlock head = blockOver(foot, 0, 7);
    // Three source characters are replaced by seven displayed ones. Single letters can't be paired
    // any more, so the edit is one unit and any part of it stands for the whole.
    head.displayEdits = {{{4, 3}, QStringLiteral("allowed")}};
    head.text = QStringLiteral("not allowed");
    const auto headMap = ReaderTextSourceMap::make(head, foot);
    ASSERT_TRUE(headMap);
    EXPECT_EQ(headMap->units().last(), (ReaderTextSourceMap::Unit{{4, 7}, {4, 3}}));
    EXPECT_EQ(headMap->sourceRange(6, 2), (SourceRange{4, 3}));
    EXPECT_EQ(headMap->displayRange(5, 1), (TextRange{4, 7}));

    const SourcePage top = pageWith(QStringLiteral("lowed to go"), 1);
    ReaderBlock rest = blockOver(top, 0, 11);
    // The edit removes "lowed" along with the space after it, so the shown text begins at source
    // offset 6.
    rest.displayEdits = {{{0, 6}, QString()}};
    rest.text = QStringLiteral("to go");
    const auto restMap = ReaderTextSourceMap::make(rest, top);
    ASSERT_TRUE(restMap);
    EXPECT_EQ(restMap->displayRange(0, 5), std::nullopt); // shown on the page before
    EXPECT_EQ(restMap->sourceRange(0, 2), (SourceRange{6, 2}));

    // Without its edits the block's text is not the page's.
    rest.displayEdits.clear();
    // Compared directly, "to go" differs from "lowed to go", so no map is made.
    EXPECT_FALSE(ReaderTextSourceMap::make(rest, top));
}

TEST(ReaderTextSourceMap, RefusesBlocksThatDoNotMatchThePage)
{
    const SourcePage page = pageWith(sixteen);
    const ReaderBlock good = blockOver(page, 0, 16);
    struct Case {
        const char* name;
        std::function<void(ReaderBlock&)> change;
    };
    // The first three cases change the text and the others the place. A length of 17 goes one past
    // the sixteen units of the page.
    const Case cases[] = {
        {"changed letter", [](ReaderBlock& b) { b.text = QStringLiteral("Hallo world"); }},
        {"kept double space", [](ReaderBlock& b) { b.text = QStringLiteral("Hello  world"); }},
        {"kept line break", [](ReaderBlock& b) { b.text = QStringLiteral("Hello\nworld"); }},
        {"another page", [](ReaderBlock& b) { b.pageIndex = 1; }},
        {"past the text", [](ReaderBlock& b) { b.sourceRange.length = 17; }},
        {"negative", [](ReaderBlock& b) { b.sourceRange.location = -1; }},
    };
    for (const Case& c : cases) {
        ReaderBlock block = good;
        c.change(block);
        EXPECT_FALSE(ReaderTextSourceMap::make(block, page)) << c.name;
    }

    const SourcePage blank = pageWith(QStringLiteral(" \r\n\t "));
    const auto empty = ReaderTextSourceMap::make(blockOver(blank, 0, 5), blank);
    ASSERT_TRUE(empty);
    // A block over white space alone is valid and has a map without units, so every lookup finds
    // nothing. An empty text over visible characters, as at the end of this test, is a mismatch
    // instead.
    EXPECT_TRUE(empty->units().isEmpty());
    EXPECT_EQ(empty->displayRange(0, 5), std::nullopt);
    EXPECT_EQ(empty->sourceRange(0, 1), std::nullopt);
    ReaderBlock emptyText = blockOver(page, 0, 16);
    emptyText.text.clear();
    EXPECT_FALSE(ReaderTextSourceMap::make(emptyText, page));
}

TEST(ReaderTextSourceMap, WidensToWholeCharacters)
{
    // A surrogate pair and e + U+0301, each one unit of the map.
    const SourcePage page = pageWith(QStringLiteral("x \U0001F600 cafe\u0301!"));
    const auto map = ReaderTextSourceMap::make(blockOver(page, 0, page.canonicalText.size()), page);
    ASSERT_TRUE(map);
    // The pair takes offsets 2 and 3 on both sides. Asking for either half returns both, so no
    // range can split a character.
    EXPECT_EQ(map->sourceRange(2, 1), (SourceRange{2, 2}));
    EXPECT_EQ(map->sourceRange(8, 1), (SourceRange{8, 2})); // only the e of e + U+0301
    EXPECT_EQ(map->sourceRange(9, 1), (SourceRange{8, 2})); // only the accent
    EXPECT_EQ(map->displayRange(3, 1), (TextRange{2, 2}));
}
