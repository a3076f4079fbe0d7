/*
 * Tests how lines of a PDF page become paragraphs, headings, list items, footnotes and a reading
 * order. Some tests build Line records by hand and call the individual steps of
 * PDFParagraphLayout; others write a PDF, open it and ask for the complete evidence from the page.
 * Hand-made lines fix the exact limits, while generated pages show that extraction supplies lines
 * which lead to the same decisions. Complete evidence also passes through expectConsistent, which
 * checks it against the rules for a SourcePage.
 */
#include "documents/document_text.h"
#include "documents/pdf/pdf_paragraph_layout.h"
#include "planning/text/speech_text_helpers.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace lumavoce;
using namespace lumavoce::testing;

using Line = PDFParagraphLayout::Line;
using Role = SourceTextBlockRole;

namespace lumavoce {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of the
// type it prints; in the unnamed namespace below it would not be found for failure messages.
[[maybe_unused]] static void PrintTo(const SourceTextBlock& block, std::ostream* out)
{
    *out << "(" << block.sourceRange.location << ", " << block.sourceRange.length << ", " << int(block.role) << ")";
}
[[maybe_unused]] static void PrintTo(const SourceRange& range, std::ostream* out)
{
    *out << "(" << range.location << ", " << range.length << ")";
}
} // namespace lumavoce

namespace {

// One line of a hand-made page. Coordinates grow upwards, as in PDF, so a smaller y is further
// down.
struct Row {
    QString text;
    double x = 72;
    double y = 700; // bottom of the line box
    double size = 10;
    double width = -1; // default: half the size per character
};

// The joined text and its lines belong together: each sourceRange indexes into this text, so a
// change to one has to be matched in the other.
struct Layout {
    QString text;
    std::vector<Line> lines;
};

// Lines joined by line breaks, each line box as tall as its font size.
Layout layout(const std::vector<Row>& rows)
{
    Layout result;
    for (const Row& row : rows) {
        if (!result.text.isEmpty())
            result.text += QLatin1Char('\n');
        // Taken after the line break is added, so breaks belong to no line. Rows "ab" and "cd" get
        // the ranges {0, 2} and {3, 2}, with the break at position 2 between them.
        const qint64 start = result.text.size();
        result.text += row.text;
        // Without a given width, 50 characters at size 10 are 250 units wide. Cases that depend on
        // the right edge pass their own width.
        const double width = row.width > 0 ? row.width : 0.5 * row.size * row.text.size();
        result.lines.push_back({{start, row.text.size()}, row.text, PDFRect{row.x, row.y, width, row.size}, row.size});
    }
    return result;
}

std::vector<Role> roles(const QList<SourceTextBlock>& blocks)
{
    std::vector<Role> result;
    for (const SourceTextBlock& block : blocks)
        result.push_back(block.role);
    return result;
}

// Returns exactly length characters and never ends in a space: words(15) cuts nothing from the
// default seed but turns its last space into x. The length limits tested below are exact, so
// padding or trimming here would shift them. The default seed has no punctuation, which the indent
// cases rely on.
QString words(int length, const QString& seed = QStringLiteral("words and more "))
{
    QString text;
    while (text.size() < length)
        text += seed;
    text.truncate(length);
    if (text.endsWith(QLatin1Char(' ')))
        text[length - 1] = QLatin1Char('x');
    return text;
}

const PDFRect letterPage{0, 0, 612, 792};

std::optional<PDFDocument> openPage(const PDFTestPage& page)
{
    PDFTestDocument document;
    document.pages.push_back(page);
    return PDFDocument::open(document.build());
}

// Layout evidence must always be usable by the planner.
void expectConsistent(const PDFParagraphLayout::Evidence& evidence, const QString& text)
{
    EXPECT_TRUE(rangesCoverNonWhitespaceText(evidence.blocks, text));
    // Copies the evidence into a page as semantic ranges, so it is judged by
    // hasValidSemanticRanges, the shared check, and not by a second set of rules kept here.
    SourcePage page;
    page.canonicalText = text;
    page.globalUTF16Range = {0, text.size()};
    page.textBlocks = evidence.blocks;
    // Footnote and continuation ranges are assigned only when there are some; otherwise the page's
    // fields keep their initial state.
    if (!evidence.footnoteRanges.isEmpty())
        page.footnoteRanges = evidence.footnoteRanges;
    page.blockReadingOrder = evidence.blockReadingOrder;
    if (!evidence.blockContinuationRanges.isEmpty())
        page.blockContinuationRanges = evidence.blockContinuationRanges;
    EXPECT_TRUE(hasValidSemanticRanges(page));
    // A footnote has to be a whole block. A range covering part of a block, or several blocks,
    // fails.
    for (const SourceRange& footnote : evidence.footnoteRanges) {
        EXPECT_TRUE(std::any_of(evidence.blocks.begin(), evidence.blocks.end(),
                                [&](const SourceTextBlock& b) { return b.sourceRange == footnote; }));
    }
    if (evidence.blockReadingOrder) {
        // The reading order must be a permutation of the blocks. Sorting it by location has to
        // give back the block list exactly, so a block that is missing, repeated or cut
        // differently fails, and so do blocks not stored in text order.
        QList<SourceRange> sorted = *evidence.blockReadingOrder;
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.location < b.location; });
        QList<SourceRange> blockRanges;
        for (const SourceTextBlock& block : evidence.blocks)
            blockRanges.append(block.sourceRange);
        EXPECT_EQ(sorted, blockRanges);
    }
}

} // namespace

// The first box ends at x = 150 and is 10 high, so a start at 155 leaves a gap of 5 and one at 158
// a gap of 8. The wider gap is accepted only near the top or bottom of a known page; without a
// page there is no band to be in. In the tall case the gap is 35 at a height of 30. A box starting
// at 140 reaches back 10 units into the first and is refused.
TEST(PDFParagraphLayout, SameVisualLine)
{
    const PDFRect a{100, 300, 50, 10};
    struct Case {
        const char* name;
        PDFRect a, b;
        std::optional<PDFRect> page;
        bool expected;
    };
    const Case cases[] = {
        {"gap 5", a, {155, 300, 50, 10}, std::nullopt, true},
        {"gap 8", a, {158, 300, 50, 10}, letterPage, false},
        {"gap 8 in the top band", {100, 750, 50, 10}, {158, 750, 50, 10}, letterPage, true},
        {"gap 8 in the bottom band", {100, 40, 50, 10}, {158, 40, 50, 10}, letterPage, true},
        {"gap 8 in the band, no page", {100, 750, 50, 10}, {158, 750, 50, 10}, std::nullopt, false},
        {"gap 8 in the band, tall text", {100, 730, 50, 30}, {185, 730, 50, 30}, letterPage, false},
        {"next row", a, {155, 288, 50, 10}, std::nullopt, false},
        {"well to the left", a, {140, 300, 50, 10}, std::nullopt, false},
        {"empty", a, {155, 300, 0, 10}, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFParagraphLayout::isSameVisualLine(c.a, c.b, c.page), c.expected) << c.name;
    // No boxes form no line, yet a single entry counts as one line even when its box is absent,
    // since there is nothing to compare it with.
    EXPECT_FALSE(PDFParagraphLayout::formsSingleVisualLine({}, std::nullopt));
    EXPECT_TRUE(PDFParagraphLayout::formsSingleVisualLine({std::nullopt}, std::nullopt));
    EXPECT_TRUE(PDFParagraphLayout::formsSingleVisualLine({a, PDFRect{155, 300, 50, 10}}, std::nullopt));
}

TEST(PDFParagraphLayout, DominantFontSizeRoundsToHalfPointsAndTiesToTheSmaller)
{
    // Rounding 10.2 to 10 gives the 10-point rows 260 characters against 200 at 14.
    Layout sizes = layout(
        {{words(100), 72, 700, 10}, {words(100), 72, 680, 10}, {words(60), 72, 660, 10.2}, {words(200), 72, 640, 14}});
    EXPECT_EQ(PDFParagraphLayout::dominantFontSize(sizes.lines), 10.0);
    // Both sizes carry 50 characters, so the smaller wins although the larger comes first. Without
    // lines the result is 0, which callers must not divide by.
    Layout tie = layout({{words(50), 72, 700, 12}, {words(50), 72, 680, 9}});
    EXPECT_EQ(PDFParagraphLayout::dominantFontSize(tie.lines), 9.0);
    EXPECT_EQ(PDFParagraphLayout::dominantFontSize({}), 0.0);
}

// Each case lists the rows at which a block should start, and the expected ranges are derived from
// them. The first three differ only in the opening row: at 12 points over 10-point text it is a
// heading up to 180 units; one unit longer, it joins the body because a size difference of 2 does
// not split; at 14 points the difference does split, but the length still rules out a heading.
TEST(PDFParagraphLayout, ParagraphBlocks)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<Role> roles;
        std::vector<qsizetype> blockStartRows;
    };
    const QString body = words(200);
    // In the indent cases the second row starts 15 units further right, and both rows end at x =
    // 472 (72 + 400 and 87 + 385). The first row is therefore full, and only its closing full stop
    // decides whether the indent opens a new paragraph. In the last case the step from 688 to 640
    // is 48, four times the usual 12.
    const Case cases[] = {
        {"12 pt heading of 180 units",
         {{words(180), 72, 700, 12}, {body, 72, 688, 10}, {body, 72, 676, 10}, {body, 72, 664, 10}},
         {Role::heading, Role::paragraph},
         {0, 1}},
        {"12 pt row of 181 units joins",
         {{words(181), 72, 700, 12}, {body, 72, 688, 10}, {body, 72, 676, 10}, {body, 72, 664, 10}},
         {Role::paragraph},
         {0}},
        {"14 pt row of 181 units splits by size",
         {{words(181), 72, 700, 14}, {body, 72, 688, 10}, {body, 72, 676, 10}, {body, 72, 664, 10}},
         {Role::paragraph, Role::paragraph},
         {0, 1}},
        {"bullets",
         {{QStringLiteral("\u2022 First item that wraps"), 72, 700},
          {QStringLiteral("onto this row"), 80, 688},
          {QStringLiteral("\u2022 Second item"), 72, 676},
          {QStringLiteral("\u2022 Third item"), 72, 664}},
         {Role::listItem, Role::listItem, Role::listItem},
         {0, 2, 3}},
        {"indent after a full stop",
         {{words(60) + ".", 72, 700, 10, 400},
          {words(60), 87, 688, 10, 385},
          {words(60), 72, 676, 10, 400},
          {words(60), 72, 664, 10, 400}},
         {Role::paragraph, Role::paragraph},
         {0, 1}},
        {"indent after a full line without punctuation",
         {{words(60), 72, 700, 10, 400},
          {words(60), 87, 688, 10, 385},
          {words(60), 72, 676, 10, 400},
          {words(60), 72, 664, 10, 400}},
         {Role::paragraph},
         {0}},
        {"wide gap",
         {{body, 72, 700}, {body, 72, 688}, {body, 72, 640}, {body, 72, 628}},
         {Role::paragraph, Role::paragraph},
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout page = layout(c.rows);
        const auto blocks = PDFParagraphLayout::paragraphBlocks(page.lines, page.text.size(), letterPage);
        ASSERT_TRUE(blocks);
        EXPECT_EQ(roles(*blocks), c.roles);
        ASSERT_EQ(blocks->size(), qsizetype(c.blockStartRows.size()));
        for (qsizetype b = 0; b < blocks->size(); ++b) {
            // Block b ends on the row before the next block's start, or on the last row. With
            // starts 0, 2 and 3 in four rows, the first block covers rows 0 and 1.
            const qsizetype first = c.blockStartRows[size_t(b)];
            const qsizetype last =
                b + 1 < blocks->size() ? c.blockStartRows[size_t(b + 1)] - 1 : qsizetype(c.rows.size()) - 1;
            const qint64 start = page.lines[size_t(first)].sourceRange.location;
            // The range includes the line breaks between its rows but not the one after its last
            // row, because it ends where that row's text ends.
            EXPECT_EQ((*blocks)[b].sourceRange,
                      (SourceRange{start, page.lines[size_t(last)].sourceRange.end() - start}));
        }
    }
}

TEST(PDFParagraphLayout, ParagraphBlocksRefuse)
{
    const QString body = words(50);
    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    // The step needs at least two visual rows, each clearly below the one before. In the last case
    // the second piece starts at 72 + 250 + 2 = 324, only 2 units after the first ends, so the two
    // merge into one row and nothing is left to compare.
    const Case cases[] = {
        {"one line", {{body, 72, 700}}},
        {"second row beside the first", {{body, 72, 700}, {body, 400, 699}}},
        {"second row above the first", {{body, 72, 700}, {body, 72, 720}}},
        {"everything on one row", {{body, 72, 700}, {body, 72 + 0.5 * 10 * 50 + 2, 700}}},
    };
    for (const Case& c : cases) {
        const Layout page = layout(c.rows);
        EXPECT_FALSE(PDFParagraphLayout::paragraphBlocks(page.lines, page.text.size(), letterPage)) << c.name;
    }
    Layout overlapping = layout({{body, 72, 700}, {body, 72, 688}});
    // The first range ends at 50 and the second normally starts at 51; moving it to 49 makes the
    // two share a character.
    overlapping.lines[1].sourceRange.location -= 2;
    EXPECT_FALSE(PDFParagraphLayout::paragraphBlocks(overlapping.lines, overlapping.text.size(), letterPage));
    std::vector<Line> many;
    // The helper puts all 401 rows at y = 700, so the loop below spreads them 2 units apart at a
    // height of 1. The refusal then comes from the count and not from rows on top of each other.
    const Layout tall = layout(std::vector<Row>(401, Row{QStringLiteral("line"), 72, 700, 1}));
    for (size_t i = 0; i < tall.lines.size(); ++i) {
        Line line = tall.lines[i];
        line.bounds.y = 5000 - 2.0 * double(i);
        many.push_back(line);
    }
    EXPECT_FALSE(PDFParagraphLayout::paragraphBlocks(many, tall.text.size(), std::nullopt));
    // With 400 lines the same page is accepted, so the limit is inclusive. The text keeps the
    // removed line's characters, which shows that lines need not reach the end of the text.
    many.pop_back();
    EXPECT_TRUE(PDFParagraphLayout::paragraphBlocks(many, tall.text.size(), std::nullopt));
}

namespace {

// A two-column page laid out row by row (left then right line of each row in the text),
// with an optional running title on top and a page number below.
Layout twoColumns(int rowsPerColumn, std::optional<QString> title, bool pageNumber)
{
    std::vector<Row> rows;
    if (title)
        rows.push_back({*title, 72, 740, 10, 300});
    for (int i = 0; i < rowsPerColumn; ++i) {
        rows.push_back({words(40, QStringLiteral("left column prose ")), 50, 650.0 - 12 * i, 10, 220});
        rows.push_back({words(40, QStringLiteral("right column prose ")), 330, 650.0 - 12 * i, 10, 220});
    }
    if (pageNumber)
        rows.push_back({QStringLiteral("7"), 300, 40, 10, 6});
    return layout(rows);
}

} // namespace

// Since the text alternates between columns, no single range can hold a column's paragraph without
// taking in the other column. Each line therefore becomes its own block, and continuation ranges
// tie the pieces together.
TEST(PDFParagraphLayout, TwoColumnsInterleavedReadAsContinuations)
{
    const Layout page = twoColumns(10, QStringLiteral("Running title"), true);
    const auto evidence = PDFParagraphLayout::evidence(page.lines, page.text, letterPage);
    ASSERT_TRUE(evidence);
    expectConsistent(*evidence, page.text);
    ASSERT_TRUE(evidence->blockReadingOrder);
    // Title, ten left pieces, ten right pieces, number; all but the first piece of each column
    // continue its paragraph.
    const QList<SourceRange>& order = *evidence->blockReadingOrder;
    ASSERT_EQ(order.size(), 22);
    EXPECT_EQ(order.front(), page.lines.front().sourceRange);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(order[1 + i], page.lines[size_t(1 + 2 * i)].sourceRange);
        EXPECT_EQ(order[11 + i], page.lines[size_t(2 + 2 * i)].sourceRange);
    }
    EXPECT_EQ(order.back(), page.lines.back().sourceRange);
    // Nine of the ten pieces in each column continue the one before, giving 18; the title and the
    // number continue nothing.
    EXPECT_EQ(evidence->blockContinuationRanges.size(), 18);
    EXPECT_TRUE(evidence->footnoteRanges.isEmpty());
}

TEST(PDFParagraphLayout, TwoColumnsRefused)
{
    struct Case {
        const char* name;
        Layout page;
    };
    Layout hebrew = twoColumns(10, QStringLiteral("Running title"), true);
    hebrew.text[hebrew.lines[3].sourceRange.location] = QChar(0x05D0);
    hebrew.lines[3].text[0] = QChar(0x05D0);
    Layout narrowGutter = twoColumns(10, std::nullopt, false);
    for (Line& line : narrowGutter.lines) {
        if (line.bounds.x == 50)
            line.bounds.width = 270; // gutter 10 < 0.035 W
    }
    Layout intruder = twoColumns(10, std::nullopt, true);
    // The columns run from 650 down to 542, so a line at 600 belongs neither above nor below them
    // and has no clear place in the order.
    intruder.lines.back().bounds.y = 600; // a short line between the columns' tops and bottoms
    const Case cases[] = {
        {"161-unit title", twoColumns(10, words(161), true)},
        {"Hebrew letter", hebrew},
        {"three lines each", twoColumns(3, std::nullopt, false)},
        {"narrow gutter", narrowGutter},
        {"line inside the columns' extent", intruder},
    };
    // Asks twoColumnEvidence directly, so the answer is about columns alone, whatever evidence
    // would return for the same page.
    for (const Case& c : cases)
        EXPECT_FALSE(PDFParagraphLayout::twoColumnEvidence(c.page.lines, c.page.text, letterPage)) << c.name;
    // One character fewer than the refused title is accepted, which fixes the limit at 160.
    const Layout title160 = twoColumns(10, words(160), true);
    EXPECT_TRUE(PDFParagraphLayout::twoColumnEvidence(title160.lines, title160.text, letterPage));
    EXPECT_TRUE(PDFParagraphLayout::containsRightToLeftScalars(QStringLiteral("abc \u0627")));
    EXPECT_FALSE(PDFParagraphLayout::containsRightToLeftScalars(QStringLiteral("abc \u0900")));
}

TEST(PDFParagraphLayout, ColumnBlocksSplitIntoContinuations)
{
    const Layout page = twoColumns(4, std::nullopt, false);
    std::vector<Line> left;
    // There is no title here, so even positions are the left column. In the text a right-hand line
    // lies between every two of them.
    for (size_t i = 0; i < page.lines.size(); i += 2)
        left.push_back(page.lines[i]);
    QList<SourceTextBlock> blocks;
    QList<SourceRange> continuations;
    // Four separate ranges come back as four blocks, the last three marked as continuations of the
    // first.
    ASSERT_TRUE(PDFParagraphLayout::appendColumnBlocks(left, page.text, blocks, continuations));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(continuations, (QList<SourceRange>{left[1].sourceRange, left[2].sourceRange, left[3].sourceRange}));
    QList<SourceTextBlock> none;
    // A column of one line is refused and reports failure through the return value, so callers
    // must check it before using the lists.
    EXPECT_FALSE(PDFParagraphLayout::appendColumnBlocks({left[0]}, page.text, none, continuations));
}

namespace {

// One column of 70-character rows, 12 units apart at size 10, with top as the height of the first
// row. Sizes and positions of notes in the tests below are relative to these numbers.
PDFTestPage bodyPage(int lines, double top)
{
    PDFTestPage page;
    for (int i = 0; i < lines; ++i)
        page.runs.push_back({words(70, QStringLiteral("body text of the page ")), 72, top - 12.0 * i, 10});
    return page;
}

} // namespace

TEST(PDFParagraphLayout, FootnotesOnGeneratedPages)
{
    struct Case {
        const char* name;
        double noteSize;
        QString note;
        double noteY;
        bool footnote;
    };
    const QString note = QStringLiteral("1 This note explains a point.");
    // A note has to be clearly smaller than the 10-point body without being tiny, sit low on the
    // page and say more than a few letters. Each refused case breaks one of these: 9.5 is too
    // close to the body size, 5 is too small, "1 Note" has only four letters, and 500 is too high
    // up.
    const Case cases[] = {
        {"8 pt note", 8, note, 100, true},
        {"numbered with a full stop", 8, QStringLiteral("1. This note explains a point."), 100, true},
        {"four letters", 8, QStringLiteral("1 Note"), 100, false},
        {"9.5 pt note", 9.5, note, 100, false},
        {"5 pt note", 5, note, 100, false},
        {"note high on the page", 8, note, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestPage page = bodyPage(12, 700);
        page.runs.push_back({c.note, 72, c.noteY, c.noteSize});
        const std::optional<PDFDocument> pdf = openPage(page);
        ASSERT_TRUE(pdf);
        const PDFPage pdfPage = *pdf->page(0);
        const QString& text = pdfPage.text();
        const auto evidence = PDFParagraphLayout::evidence(pdfPage, text);
        ASSERT_TRUE(evidence);
        expectConsistent(*evidence, text);
        // A single column reads in text order, so no separate reading order is given. That absence
        // is how a caller tells the two kinds of page apart.
        EXPECT_FALSE(evidence->blockReadingOrder);
        const SourceRange noteRange{text.indexOf(c.note), c.note.size()};
        if (c.footnote) {
            EXPECT_EQ(evidence->footnoteRanges, QList<SourceRange>{noteRange});
            const auto block = std::find_if(evidence->blocks.begin(), evidence->blocks.end(),
                                            [&](const SourceTextBlock& b) { return b.sourceRange == noteRange; });
            ASSERT_NE(block, evidence->blocks.end());
            // The block keeps the paragraph role; only the footnote list marks it as a note, so
            // code looking at roles alone will not notice it.
            EXPECT_EQ(block->role, Role::paragraph);
        } else {
            EXPECT_TRUE(evidence->footnoteRanges.isEmpty());
        }
    }
}

TEST(PDFParagraphLayout, NoteRunIntoTheBodyIsSplitAtItsRow)
{
    // Body lines reach down into the lower part of the page; the note follows at body spacing
    // and its size differs by exactly 0.2 x the body size, so the paragraph runs into it.
    PDFTestPage page = bodyPage(40, 700);
    const QString note = QStringLiteral("1 This note explains a point.");
    page.runs.push_back({note, 72, 700 - 12.0 * 40, 8});
    const std::optional<PDFDocument> pdf = openPage(page);
    ASSERT_TRUE(pdf);
    const PDFPage pdfPage = *pdf->page(0);
    const QString& text = pdfPage.text();
    const auto evidence = PDFParagraphLayout::evidence(pdfPage, text);
    ASSERT_TRUE(evidence);
    expectConsistent(*evidence, text);
    const qint64 noteStart = text.indexOf(note);
    const auto lines = PDFParagraphLayout::collectLines(pdfPage, text);
    ASSERT_TRUE(lines);
    // Runs the paragraph step alone to show that it really merges everything into one block.
    // Without this check, the two blocks below could come from an ordinary paragraph break and the
    // later split would go untested.
    const auto runIn = PDFParagraphLayout::paragraphBlocks(*lines, text.size(), pdfPage.cropBox());
    ASSERT_TRUE(runIn);
    EXPECT_EQ(runIn->size(), 1);
    ASSERT_EQ(evidence->blocks.size(), 2);
    // The body stops one short of the note's start, leaving the line break between them outside
    // both blocks.
    EXPECT_EQ(evidence->blocks[0].sourceRange, (SourceRange{0, noteStart - 1}));
    EXPECT_EQ(evidence->blocks[1].sourceRange, (SourceRange{noteStart, note.size()}));
    EXPECT_EQ(evidence->footnoteRanges, QList<SourceRange>{evidence->blocks[1].sourceRange});
}

TEST(PDFParagraphLayout, TwoColumnGeneratedPageReadsTitleLeftRightNumber)
{
    PDFTestPage page;
    page.runs.push_back({QStringLiteral("A Running Title"), 200, 740, 14});
    for (int i = 0; i < 10; ++i) {
        page.runs.push_back({words(44, QStringLiteral("left column prose ")), 50, 650.0 - 12 * i, 10});
        page.runs.push_back({words(44, QStringLiteral("right column prose ")), 330, 650.0 - 12 * i, 10});
    }
    page.runs.push_back({QStringLiteral("12"), 300, 40, 10});
    const std::optional<PDFDocument> pdf = openPage(page);
    ASSERT_TRUE(pdf);
    const PDFPage pdfPage = *pdf->page(0);
    const QString& text = pdfPage.text();
    const auto evidence = PDFParagraphLayout::evidence(pdfPage, text);
    ASSERT_TRUE(evidence);
    expectConsistent(*evidence, text);
    ASSERT_TRUE(evidence->blockReadingOrder);
    QStringList read;
    // Five characters are enough to tell the pieces apart. Each row starts its seed text afresh,
    // so pieces begin with "left " including the space, or with "right".
    for (const SourceRange& range : *evidence->blockReadingOrder)
        read.append(text.mid(range.location, range.length).left(5));
    // Four is the least possible: title, left, right and number. The exact count is left open,
    // because it depends on how extraction orders the text and so on how many pieces each column
    // is cut into.
    ASSERT_GE(read.size(), 4);
    EXPECT_EQ(read.front(), "A Run");
    EXPECT_EQ(read.back(), "12");
    const qsizetype firstRight = read.indexOf("right");
    // Place 0 is the title, so a value above 1 proves that at least one left piece comes before
    // the first right one. The loop then rejects any return to the left column.
    ASSERT_GT(firstRight, 1);
    for (qsizetype i = 1; i < read.size() - 1; ++i)
        EXPECT_EQ(read[i], i < firstRight ? "left " : "right");
}

TEST(PDFParagraphLayout, CollectLinesLimits)
{
    PDFTestPage page;
    page.mediaBox = {0, 0, 612, 4000};
    // The last of the 401 rows sits at 3960 - 9.5 x 400 = 160, still on the tall page, so no row
    // is lost at the edge and the count alone separates this page from the one with 400.
    for (int i = 0; i < 401; ++i)
        page.runs.push_back({QStringLiteral("Line %1").arg(i), 36, 3960.0 - 9.5 * i, 8});
    PDFTestPage fewer = page;
    fewer.runs.pop_back();
    PDFTestPage rotated = bodyPage(3, 700);
    rotated.rotate = 90;
    PDFTestDocument document;
    document.pages = {page, fewer, rotated, bodyPage(3, 700)};
    const std::optional<PDFDocument> pdf = PDFDocument::open(document.build());
    ASSERT_TRUE(pdf);
    const PDFPage over = *pdf->page(0), limit = *pdf->page(1), turned = *pdf->page(2), plain = *pdf->page(3);
    EXPECT_FALSE(PDFParagraphLayout::collectLines(over, over.text()));
    const auto lines = PDFParagraphLayout::collectLines(limit, limit.text());
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 400u);
    EXPECT_EQ(lines->front().text, "Line 0");
    EXPECT_DOUBLE_EQ(lines->front().fontSize, 8);
    // The rotated page has the same three rows as the plain one, so the quarter turn is the only
    // reason it gives no lines.
    EXPECT_FALSE(PDFParagraphLayout::collectLines(turned, turned.text()));
    EXPECT_TRUE(PDFParagraphLayout::collectLines(plain, plain.text()));
    EXPECT_FALSE(PDFParagraphLayout::collectLines(plain, QString(100001, QLatin1Char('a'))));
    // A text that differs from what the page selects gives nothing.
    EXPECT_FALSE(PDFParagraphLayout::collectLines(plain, QString(plain.text()).replace(0, 4, QStringLiteral("xxxx"))));
    // One line and no second row: no evidence.
    const std::optional<PDFDocument> single = openPage(bodyPage(1, 700));
    EXPECT_FALSE(PDFParagraphLayout::evidence(*single->page(0), single->page(0)->text()));
}
