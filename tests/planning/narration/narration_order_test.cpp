/*
 * Checks how reading segments are put into spoken order and joined across page and block breaks.
 * Pages with hand-counted offsets give segments cut from their text, and these go through the
 * ordering, the yes-or-no continuation check, or the joining step that also rewrites pauses and
 * flags. The continuation check needs two lookups built first: the pages by index, then from these
 * and the plan the blocks that are really spoken. Ranges are a location and a length in UTF-16
 * units, so a changed page text means recounting its ranges.
 */
#include "planning/narration/narration_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace lumavoce {
namespace {

const QUuid documentID = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000aa"));

// The block list is set even when no ranges are given, so such a page has an empty list, which is
// not the same as a list that was reset.
SourcePage makePage(qint64 index, const QString& text, const QList<SourceRange>& paragraphs)
{
    SourcePage page;
    page.documentID = documentID;
    page.pageIndex = index;
    page.canonicalText = text;
    page.globalUTF16Range = {0, text.size()};
    QList<SourceTextBlock> blocks;
    for (const SourceRange& range : paragraphs)
        blocks.append({range, SourceTextBlockRole::paragraph});
    page.textBlocks = blocks;
    return page;
}

// A segment whose spoken text is the page text at the range.
ReadingSegment makeSegment(const SourcePage& page, qint64 location, qint64 length)
{
    ReadingSegment segment;
    segment.sourceRange = {location, length};
    // The id comes from document, page and range alone, so cutting the same range twice gives two
    // segments with one id, even if the spoken text is changed later.
    segment.id = readingSegmentID(documentID, page.pageIndex, segment.sourceRange);
    segment.documentID = documentID;
    segment.pageRange = {page.pageIndex, page.pageIndex};
    segment.sourceText = page.canonicalText.mid(location, length);
    segment.spokenText = segment.sourceText;
    segment.pause = {0.2, 0.5};
    return segment;
}

QStringList spokenOrder(const QList<ReadingSegment>& segments)
{
    QStringList texts;
    for (const ReadingSegment& segment : segments)
        texts.append(segment.spokenText);
    return texts;
}

// The straddling segment covers units 3 to 11: two of the first block, five dashes, two of the
// second. It is expected right after "AAAAA" in both orders, so it moves with the block in which
// it starts.
TEST(NarrationOrder, PagesReadTheirBlocksInReadingOrder)
{
    // Blocks "AAAAA" (0,5) and "BBBBB" (10,5); a third segment straddles both.
    SourcePage page = makePage(0, QStringLiteral("AAAAA-----BBBBB"), {{0, 5}, {10, 5}});
    const ReadingSegment a = makeSegment(page, 0, 5);
    const ReadingSegment b = makeSegment(page, 10, 5);
    const ReadingSegment straddling = makeSegment(page, 3, 9);
    SourcePage later = makePage(1, QStringLiteral("Later."), {{0, 6}});
    // Page 9 is not among the pages handed to the ordering, and the expected lists lack this
    // segment: a segment without its page is dropped, not put at the end.
    const ReadingSegment orphan = makeSegment(makePage(9, QStringLiteral("Gone."), {}), 0, 5);
    const QList<ReadingSegment> segments{straddling, b, makeSegment(later, 0, 6), orphan, a};

    EXPECT_EQ(spokenOrder(narrationOrderedSegments(segments, {page, later})),
              (QStringList{a.spokenText, straddling.spokenText, b.spokenText, QStringLiteral("Later.")}));

    // The blocks now read from back to front. The pages are also passed in reverse, yet "Later."
    // stays last, so page order comes from the index and not from the list.
    page.blockReadingOrder = SourceRanges{{10, 5}, {0, 5}};
    EXPECT_EQ(spokenOrder(narrationOrderedSegments(segments, {later, page})),
              (QStringList{b.spokenText, a.spokenText, straddling.spokenText, QStringLiteral("Later.")}));
}

// The unchanged setup continues: "It was the" ends page 0 and "house on the hill." opens page 1.
// Each case changes the spoken words, the pages or the set of spoken blocks.
TEST(NarrationOrder, ContinuationAcrossAPageBreak)
{
    struct Case {
        const char* name;
        QString previousSpoken;
        QString nextSpoken;
        std::function<void(SourcePage&, SourcePage&)> change;
        bool continues;
        // Blocks no segment is read from, as (page index, range): furniture the plan leaves out.
        QList<std::pair<qint64, SourceRange>> unspoken = {};
    };
    const auto same = [](SourcePage&, SourcePage&) {};
    const auto warn = [](DocumentQualityWarningKind kind) {
        return [kind](SourcePage& page, SourcePage&) {
            page.quality.warnings.append({kind, page.pageIndex, QStringLiteral("w")});
        };
    };
    // In the first cases the spoken text alone decides. For "so many words,”" the closing quote is
    // set aside, and the comma left behind does not end a sentence, while a period or colon does.
    // A Han character has no case, so the lower-case start asked of "house" does not apply to it.
    const Case cases[] = {
        {"word runs on", "It was the", "house on the hill.", same, true},
        {"closer dropped before a comma", "so many words,”", "house on the hill.", same, true},
        {"digit", "in the year 1848", "when it began.", same, true},
        {"period", "It was the.", "house on the hill.", same, false},
        {"colon", "It was the:", "house on the hill.", same, false},
        // A hyphen after a letter divides a word over the page break; after a space it is a dash.
        {"word divided by a soft hyphen", "It was the legiti\u00AD", "macy of it.", same, true},
        {"word divided by a hyphen", "It was the legiti-", "macy of it.", same, true},
        {"word divided, capital after", "It was the legiti-", "Macy of it.", same, false},
        {"dash after a space", "It was the -", "house on the hill.", same, false},
        {"upper-case start", "It was the", "House on the hill.", same, false},
        {"Han start", "It was the", "家在山上。", same, true},
        {"leading space", "It was the", " house", same, false},
        {"table on either page", "It was the", "house",
         [](SourcePage&, SourcePage& next) {
             next.quality.warnings.append({DocumentQualityWarningKind::possibleTable, 1, QStringLiteral("t")});
         },
         false},
        {"columns without reading order", "It was the", "house",
         warn(DocumentQualityWarningKind::possibleMultipleColumns), false},
        {"suspicious order without reading order", "It was the", "house",
         warn(DocumentQualityWarningKind::suspiciousReadingOrder), false},
        {"columns with reading order, edge block first", "It was the", "house",
         [](SourcePage& page, SourcePage&) {
             page.quality.warnings.append(
                 {DocumentQualityWarningKind::possibleMultipleColumns, 0, QStringLiteral("c")});
             // "Note" lies at 11 to 14 and is read last here, so the segment at 0 to 9 does not
             // end the page and its sentence cannot run on.
             page.textBlocks->append({{11, 4}, SourceTextBlockRole::paragraph});
             page.blockReadingOrder = SourceRanges{{0, 10}, {11, 4}};
         },
         false},
        {"columns with reading order, edge block last", "It was the", "house",
         [](SourcePage& page, SourcePage&) {
             page.quality.warnings.append(
                 {DocumentQualityWarningKind::possibleMultipleColumns, 0, QStringLiteral("c")});
             page.textBlocks->append({{11, 4}, SourceTextBlockRole::paragraph});
             // With "Note" read first, the segment at 0 to 9 ends the page. The column warning no
             // longer blocks the join, because a reading order is given.
             page.blockReadingOrder = SourceRanges{{11, 4}, {0, 10}};
         },
         true},
        {"not the last body block", "It was the", "house",
         [](SourcePage& page, SourcePage&) {
             page.textBlocks->append({{11, 4}, SourceTextBlockRole::paragraph});
         },
         false},
        {"unspoken block after the last body block",
         "It was the",
         "house",
         [](SourcePage& page, SourcePage&) {
             // The page is the same as in the case before; only the plan differs. A block that no
             // segment reads is passed over in the search for the last one.
             page.textBlocks->append({{11, 4}, SourceTextBlockRole::paragraph});
         },
         true,
         {{0, {11, 4}}}},
        {"running header read first, but spoken", "It was the", "house",
         [](SourcePage&, SourcePage& next) {
             next.textBlocks->append({{19, 2}, SourceTextBlockRole::paragraph});
             next.blockReadingOrder = SourceRanges{{19, 2}, {0, 18}};
         },
         false},
        {"running header read first, unspoken",
         "It was the",
         "house",
         [](SourcePage&, SourcePage& next) {
             next.textBlocks->append({{19, 2}, SourceTextBlockRole::paragraph});
             next.blockReadingOrder = SourceRanges{{19, 2}, {0, 18}};
         },
         true,
         {{1, {19, 2}}}},
        {"last block is a heading", "It was the", "house",
         [](SourcePage& page, SourcePage&) {
             // The plan speaks this block too, but its heading role keeps it from counting as the
             // page's last body block.
             page.textBlocks->append({{11, 4}, SourceTextBlockRole::heading});
         },
         true},
        {"pages without blocks", "It was the", "house",
         [](SourcePage& page, SourcePage& next) {
             page.textBlocks.reset();
             next.textBlocks.reset();
         },
         true},
        {"previous in a footnote", "It was the", "house",
         [](SourcePage& page, SourcePage&) {
             page.footnoteRanges = SourceRanges{{0, 10}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcePage page = makePage(0, QStringLiteral("It was the Note"), {{0, 10}});
        SourcePage next = makePage(1, QStringLiteral("house on the hill. 12"), {{0, 18}});
        // This must run before the pages are copied into the list below, or the lookups and the
        // plan would see the unchanged pages.
        c.change(page, next);
        ReadingSegment previous = makeSegment(page, 0, 10);
        ReadingSegment following = makeSegment(next, 0, 18);
        // Only the spoken text is replaced; range, id and source text still match the page. The
        // "period" case is refused although the page has no period there, so the spoken text is
        // what counts.
        previous.spokenText = c.previousSpoken;
        following.spokenText = c.nextSpoken;
        const QList<SourcePage> pages{page, next};
        // The plan reads every other block too, unless the case leaves it out.
        QList<ReadingSegment> plan{previous, following};
        for (const SourcePage& each : pages) {
            for (const SourceTextBlock& block : each.textBlocks.value_or(QList<SourceTextBlock>())) {
                // The two main blocks are added again here when the page lists them, with the ids
                // they already have. The plan is used only to find which blocks are spoken, so a
                // repeat adds nothing new.
                if (!c.unspoken.contains(std::pair{each.pageIndex, block.sourceRange}))
                    plan.append(makeSegment(each, block.sourceRange.location, block.sourceRange.length));
            }
        }
        const SourcePagesByIndex map = sourcePagesByIndex(pages);
        EXPECT_EQ(continuesAcrossBreak(previous, following, map, spokenBlocksByPage(plan, map)), c.continues);
    }
}

// The seam lies inside one page: "First part of a" takes 0 to 14, the line break is 15, and the
// rest starts at 16 as a block of its own.
TEST(NarrationOrder, ContinuationOfASplitBlockOnOnePage)
{
    SourcePage page = makePage(0, QStringLiteral("First part of a\nsentence goes on."), {{0, 15}, {16, 17}});
    page.blockContinuationRanges = SourceRanges{{16, 17}};
    const ReadingSegment first = makeSegment(page, 0, 15);
    const ReadingSegment second = makeSegment(page, 16, 17);
    // Holds the page by reference and rebuilds the lookups on each call, so the reading order set
    // further down takes effect in the last check.
    const auto continues = [&](const ReadingSegment& previous, const ReadingSegment& next) {
        const QList<SourcePage> pages{page};
        const SourcePagesByIndex map = sourcePagesByIndex(pages);
        return continuesAcrossBreak(previous, next, map, spokenBlocksByPage({previous, next}, map));
    };
    EXPECT_TRUE(continues(first, second));

    ReadingSegment heading = first;
    // Only the segment's role changes; the page block behind it stays a paragraph. The segment's
    // own role is therefore enough to refuse the join.
    heading.role = ReadingStructuralRole::heading;
    EXPECT_FALSE(continues(heading, second));

    page.blockReadingOrder = SourceRanges{{16, 17}, {0, 15}}; // the continued block comes first
    EXPECT_FALSE(continues(first, second));
}

// A footnote on page 0 would cut a sentence that runs on to page 1. It moves behind the whole
// first paragraph there, not just its first segment: that paragraph is cut into 0 to 5 and 7 to
// 10, and the note comes after both.
TEST(NarrationOrder, FootnotesWaitBehindTheNextPagesFirstParagraph)
{
    struct Case {
        const char* name;
        QString firstText; // page 0: body block, then the footnote block
        QString nextText;  // page 1: two paragraphs of 11 and 10 units
        bool moves;
    };
    // The two texts differ in one unit, "end." against "endx", so the same ranges fit both.
    // Without a sentence end in the first paragraph the note keeps its place.
    const Case cases[] = {
        {"sentence ends on the next page", "Body runs on\n* A note.", "to the end.\nNext para.", true},
        {"paragraph without a terminator", "Body runs on\n* A note.", "to the endx\nNext para.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcePage page = makePage(0, c.firstText, {{0, 12}, {13, 9}});
        page.footnoteRanges = SourceRanges{{13, 9}};
        SourcePage next = makePage(1, c.nextText, {{0, 11}, {12, 10}});
        const QList<ReadingSegment> segments{makeSegment(page, 0, 12), makeSegment(page, 13, 9),
                                             makeSegment(next, 0, 6), makeSegment(next, 7, 4),
                                             makeSegment(next, 12, 10)};
        const QStringList texts = spokenOrder(narrationOrderedSegments(segments, {page, next}));
        const QString endWord = c.nextText.mid(7, 4);
        if (c.moves)
            EXPECT_EQ(texts, (QStringList{"Body runs on", "to the", endWord, "* A note.", "Next para."}));
        else
            EXPECT_EQ(texts, (QStringList{"Body runs on", "* A note.", "to the", endWord, "Next para."}));
    }

    // A footnote that starts before the body segment's end stays.
    SourcePage early = makePage(0, QStringLiteral("* A note.\nBody runs on"), {{0, 9}, {10, 12}});
    early.footnoteRanges = SourceRanges{{0, 9}};
    SourcePage next = makePage(1, QStringLiteral("to the end.\nNext para."), {{0, 11}, {12, 10}});
    const QList<ReadingSegment> segments{makeSegment(early, 0, 9), makeSegment(early, 10, 12),
                                         makeSegment(next, 0, 11)};
    EXPECT_EQ(spokenOrder(narrationOrderedSegments(segments, {early, next})),
              (QStringList{"* A note.", "Body runs on", "to the end."}));

    // Every footnote range of the page counts, wherever it lies.
    SourcePage notes = makePage(0, QStringLiteral("Body runs on\n* A note.\n* B note."), {{0, 12}, {13, 9}, {23, 9}});
    notes.footnoteRanges = SourceRanges{{13, 9}, {23, 9}};
    const QList<ReadingSegment> several{makeSegment(notes, 23, 9), makeSegment(notes, 0, 12), makeSegment(notes, 13, 9),
                                        makeSegment(next, 0, 11), makeSegment(next, 12, 10)};
    EXPECT_EQ(spokenOrder(narrationOrderedSegments(several, {notes, next})),
              (QStringList{"Body runs on", "to the end.", "* A note.", "* B note.", "Next para."}));

    // Without a body segment on the next page nothing moves.
    SourcePage page = makePage(0, QStringLiteral("Body runs on\n* A note."), {{0, 12}, {13, 9}});
    page.footnoteRanges = SourceRanges{{13, 9}};
    const QList<ReadingSegment> alone{makeSegment(page, 0, 12), makeSegment(page, 13, 9)};
    EXPECT_EQ(spokenOrder(narrationOrderedSegments(alone, {page, next})), (QStringList{"Body runs on", "* A note."}));

    // A running header read first on the next page, that no segment reads, holds nothing back: the
    // sentence is joined and the footnote still waits.
    SourcePage headed = makePage(1, QStringLiteral("to the end.\nNext para.\nHARBOUR"), {{0, 11}, {12, 10}, {23, 7}});
    headed.blockReadingOrder = SourceRanges{{23, 7}, {0, 11}, {12, 10}};
    const QList<ReadingSegment> joined = applyingPageContinuations(
        {makeSegment(page, 0, 12), makeSegment(page, 13, 9), makeSegment(headed, 0, 11), makeSegment(headed, 12, 10)},
        {page, headed});
    EXPECT_EQ(spokenOrder(joined), (QStringList{"Body runs on", "to the end.", "* A note.", "Next para."}));
    ASSERT_EQ(joined.size(), 4);
    EXPECT_EQ(joined[1].continuesPreviousSentence, true);
}

// Three segments meet at two page breaks, and the middle one is joined on both sides. The input
// starts with the last page, so the order must be set before the seams can be found.
TEST(NarrationOrder, JoiningAChainOfThreeSeams)
{
    const QList<SourcePage> pages{makePage(0, QStringLiteral("It was the"), {{0, 10}}),
                                  makePage(1, QStringLiteral("house of the"), {{0, 12}}),
                                  makePage(2, QStringLiteral("old king."), {{0, 9}})};
    const QList<ReadingSegment> joined = applyingPageContinuations(
        {makeSegment(pages[2], 0, 9), makeSegment(pages[0], 0, 10), makeSegment(pages[1], 0, 12)}, pages);
    ASSERT_EQ(joined.size(), 3);
    EXPECT_EQ(spokenOrder(joined), (QStringList{"It was the", "house of the", "old king."}));
    // Each seam clears the pause after the earlier segment and the pause before the later one.
    // From 0.2 and 0.5 the first keeps 0.2, the last keeps 0.5, and the middle keeps neither.
    EXPECT_EQ(joined[0].pause, (PauseMetadata{0.2, 0}));
    EXPECT_EQ(joined[1].pause, (PauseMetadata{0, 0}));
    EXPECT_EQ(joined[2].pause, (PauseMetadata{0, 0.5}));
    EXPECT_EQ(joined[0].continuesPreviousSentence, std::nullopt);
    EXPECT_EQ(joined[1].continuesPreviousSentence, true);
    EXPECT_EQ(joined[2].continuesPreviousSentence, true);
}

TEST(NarrationOrder, TrailingClosersAndScripts)
{
    EXPECT_EQ(trimmedOfTrailingClosers(QStringLiteral(" words,”) ")), QStringLiteral("words,"));
    // A space ends the run of closers: the bracket goes and the space with it, but the quote
    // before the space is kept.
    EXPECT_EQ(trimmedOfTrailingClosers(QStringLiteral("a” )")), QStringLiteral("a”"));
    EXPECT_TRUE(containsCJKOrDevanagari(QStringLiteral("abc か")));
    EXPECT_TRUE(containsCJKOrDevanagari(QStringLiteral("नमस्ते")));
    EXPECT_FALSE(containsCJKOrDevanagari(QStringLiteral("한국어")));
}

} // namespace
} // namespace lumavoce
