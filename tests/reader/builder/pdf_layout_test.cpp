/*
 * Checks how the geometry of a PDF page is turned into paragraph breaks, font metrics and colour
 * runs. Each test generates a one-page PDF, opens it from memory and asserts the extracted text
 * before anything else, because the ranges used afterwards are offsets into that text. Plans,
 * drafts and blocks are then measured against the geometry of the same page.
 */
#include "reader/builder/pdf_layout.h"
#include "reader/reader_test_plans.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

std::optional<PDFDocument> open(const PDFTestDocument& document)
{
    return PDFDocument::open(document.build());
}

PDFTestRun line(const QString& text, double y, double size = 12, QByteArray font = "Helvetica", double red = 0,
                double green = 0, double blue = 0)
{
    PDFTestRun run;
    run.text = text;
    run.y = y;
    run.size = size;
    run.font = font;
    run.red = red;
    run.green = green;
    run.blue = blue;
    return run;
}

// A one-page plan over the PDF's own page text, one paragraph segment per line.
ReadingPlan planOverLines(const PDFDocument& pdf, const QStringList& lines)
{
    // The text comes from the opened PDF and not from `lines`, so segment ranges count the same
    // characters as the page geometry.
    ReadingPlan plan = planWithPages({pdf.page(0)->text()});
    qint64 from = 0;
    for (const QString& text : lines) {
        const ReadingSegment& segment = addSegmentOver(plan, 0, text, from);
        // Each segment's end is the start given for the next, so `lines` has to be in page order.
        from = segment.sourceRange.end();
    }
    return plan;
}

} // namespace

TEST(PDFLayout, ParagraphGapsSplitBlocksAcrossALineBreak)
{
    struct Case {
        const char* name;
        double secondBaseline; // the first line's baseline is 700, 12 pt
        qsizetype blocks;
    };
    // The gap is what remains of the baseline distance after the 12 pt line: 700 to 686 leaves 2,
    // while 700 to 670 leaves 18, or one and a half lines. Gaps up to 6 keep one block and 18
    // makes two; the cases do not fix where between them the limit lies.
    const Case cases[] = {
        {"normal leading", 700 - 14, 1},
        {"half a line of gap", 700 - 12 - 6, 1},
        {"a gap under 3 pt", 700 - 12 - 2.5, 1},
        {"one and a half lines of gap", 700 - 12 - 18, 2},
    };
    for (const Case& c : cases) {
        PDFTestDocument document;
        PDFTestPage page;
        page.runs = {line("First line of text.", 700), line("Second line of text.", c.secondBaseline)};
        document.pages.push_back(page);
        const std::optional<PDFDocument> pdf = open(document);
        ASSERT_TRUE(pdf);
        // The text has the same single line break in every case, so a split can only come from the
        // geometry.
        ASSERT_EQ(pdf->page(0)->text(), QStringLiteral("First line of text.\nSecond line of text.")) << c.name;
        const ReadingPlan plan = planOverLines(*pdf, {"First line of text.", "Second line of text."});
        const PDFPageGeometry geometry = PDFPageGeometry::of(*pdf->page(0));
        EXPECT_EQ(draftPDFBlocks(plan, {geometry}).size(), c.blocks) << c.name;
        // The pairwise check and the drafting of blocks must agree; changing the rule in one alone
        // fails here.
        EXPECT_EQ(startsNewPDFParagraph(plan.segments[0], plan.segments[1], geometry), c.blocks == 2) << c.name;
    }
}

TEST(PDFLayout, LayoutMetrics)
{
    PDFTestDocument document;
    PDFTestPage page;
    page.runs = {line("Big Bold Title", 760, 24, "Helvetica-Bold"), line("body text line", 700, 12)};
    document.pages.push_back(page);
    const std::optional<PDFDocument> pdf = open(document);
    ASSERT_TRUE(pdf);
    const QString text = pdf->page(0)->text();
    ASSERT_EQ(text, QStringLiteral("Big Bold Title\nbody text line"));

    const PDFPageGeometry geometry = PDFPageGeometry::of(*pdf->page(0));
    ReaderPresentationFactory::DraftBlock title;
    // "Big Bold Title" is 14 characters, so the range stops just before the line break and covers
    // bold 24 pt text only.
    title.sourceRange = {0, 14};
    const LayoutMetric top = layoutMetric(title, &geometry);
    ASSERT_TRUE(top.averageFontSize);
    EXPECT_NEAR(*top.averageFontSize, 24, 0.01);
    EXPECT_NEAR(top.boldFraction, 1, 1e-9);
    EXPECT_EQ(top.italicFraction, 0);
    ASSERT_TRUE(top.positionFromTop);
    EXPECT_LT(*top.positionFromTop, 0.06);

    // Both lines: weighted by length (14 units at 24 pt, the line break and 14 units at 12 pt).
    ReaderPresentationFactory::DraftBlock both;
    both.sourceRange = {0, text.size()};
    // The average is (14 × 24 + 15 × 12) / 29, about 17.8, and the bold share is 14 / 29, about
    // 0.48. Averaging the two sizes without weights would give 18, so these bounds do not tell the
    // two methods apart.
    const LayoutMetric mixed = layoutMetric(both, &geometry);
    ASSERT_TRUE(mixed.averageFontSize);
    ASSERT_TRUE(mixed.maximumFontSize);
    EXPECT_EQ(*mixed.maximumFontSize, 24);
    EXPECT_GT(*mixed.averageFontSize, 17);
    EXPECT_LT(*mixed.averageFontSize, 19);
    EXPECT_GT(mixed.boldFraction, 0.45);
    EXPECT_LT(mixed.boldFraction, 0.55);

    // A draft on a page the document does not have.
    ReaderPresentationFactory::DraftBlock elsewhere;
    elsewhere.pageIndex = 3;
    EXPECT_EQ(layoutMetric(elsewhere, nullptr), LayoutMetric{});
    ReaderPresentationFactory::DraftBlock pastText;
    // One unit past the end is enough for the fonts to stay unset; the range is not cut down to
    // the text.
    pastText.sourceRange = {0, text.size() + 1};
    const LayoutMetric none = layoutMetric(pastText, &geometry);
    EXPECT_FALSE(none.averageFontSize);
    EXPECT_FALSE(none.maximumFontSize);
}

TEST(PDFLayout, ColourRunsKeepDistinctColoursOnly)
{
    PDFTestDocument document;
    PDFTestPage page;
    page.runs = {line("grey words", 700, 12, "Helvetica", 0.25, 0.25, 0.25),
                 line("red words", 686, 12, "Helvetica", 1, 0, 0)};
    document.pages.push_back(page);
    const std::optional<PDFDocument> pdf = open(document);
    ASSERT_TRUE(pdf);
    const QString text = pdf->page(0)->text();
    ASSERT_EQ(text, QStringLiteral("grey words\nred words"));
    ReaderBlock block;
    block.sourceRange = {0, text.size()};
    block.text = QStringLiteral("grey words red words");
    const PDFPageGeometry geometry = PDFPageGeometry::of(*pdf->page(0));
    const QList<ReaderTextColorRun> runs = pdfBlockColorRuns(block.sourceRange, geometry, text);
    ASSERT_EQ(runs.size(), 1);
    // "grey words" takes offsets 0 to 9 and the line break 10, so the red run starts at 11 and is
    // 9 long. The grey text gives no run.
    EXPECT_EQ(runs[0].range, (SourceRange{11, 9}));
    EXPECT_EQ(runs[0].color, (ReaderTextColor{1, 0, 0, 1}));

    // Text that is longer than what the geometry was measured from gives no runs at all, since
    // offsets could no longer be matched.
    EXPECT_TRUE(pdfBlockColorRuns(block.sourceRange, geometry, text + QStringLiteral(" more")).isEmpty());
    // A range that reaches one unit past the text is refused as a whole, and even the valid red
    // part is not returned.
    block.sourceRange.length += 1;
    EXPECT_TRUE(pdfBlockColorRuns(block.sourceRange, geometry, text).isEmpty());
}
