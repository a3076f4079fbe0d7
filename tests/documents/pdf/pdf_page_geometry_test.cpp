/*
 * Builds small PDFs in memory, opens them through PDFDocument, and compares two ways of finding
 * the vertical extent of a text range. One way asks the page for a selection and takes its bounds;
 * the other asks the PDFPageGeometry made once from that page. The comparison runs over every
 * start and end around the text, so a disagreement at a single glyph boundary fails the test.
 */
#include "documents/pdf/pdf_page_geometry.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <bit>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

PDFTestRun run(const QString& text, double x, double y, double size, QByteArray font = "Helvetica")
{
    PDFTestRun made;
    made.text = text;
    made.x = x;
    made.y = y;
    made.size = size;
    made.font = font;
    return made;
}

// Compares the stored bits, not the numeric values: 0.0 and -0.0 differ here although == calls
// them equal, and a last-digit rounding difference counts as a mismatch.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

// The reader's presentation measures glyph extents from the geometry kept at extraction instead
// of the page: over every range, the vertical edges must be the selection's to the last bit.
TEST(PDFPageGeometry, ExtentsAreTheSelectionBoundsVerticalEdgesOverEveryRange)
{
    struct Case {
        const char* name;
        PDFTestPage page;
        bool keepsEveryBox;
    };
    std::vector<Case> cases;
    {
        PDFTestPage page;
        // Values such as 700.123456789 and 11.333 have no exact binary form, so arithmetic done in
        // another order would show up in the last bits.
        page.runs = {run("A Heading In Large Type", 72, 740.25, 24, "Times-Bold"),
                     run("body text set at eleven and a third points,", 72, 700.123456789, 11.333, "Times-Roman"),
                     run("then a line of code() in Courier;", 72, 686.5, 9.5, "Courier"), run("x", 300, 686.5, 6),
                     run("and small print at the foot.", 72, 40.75, 7.25)};
        page.runs[2].red = 0.8;
        cases.push_back({"lines of several sizes and fonts", page, false});
    }
    {
        PDFTestPage page;
        page.mediaBox = {-300, -400, 312, 392};
        // The crop box is smaller than the media box and both start at negative coordinates, so
        // neither origin can be taken as zero.
        page.cropBox = PDFTestBox{-250, -350, 300, 380};
        page.runs = {run("below and left of the origin", -200, -120.5, 12), run("and above it", -200, 300, 12)};
        cases.push_back({"a page set around its origin", page, false});
    }
    {
        PDFTestPage page = pageWithLines({"Turned a quarter to the right.", "Each glyph its own height."});
        page.rotate = 90;
        cases.push_back({"a page turned a quarter", page, false});
    }
    {
        PDFTestPage page;
        page.mediaBox = {0, 0, 1e8, 792};
        // The second run starts at x = 5e7 on the same baseline as the first; this is the one case
        // that expects keepsEveryBox to be true.
        page.runs = {run("near the origin", 72, 700, 12), run("far along", 5e7, 700, 12)};
        cases.push_back({"a line far along a huge page", page, true});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestDocument document;
        document.pages = {c.page};
        const std::optional<PDFDocument> pdf = PDFDocument::open(document.build());
        ASSERT_TRUE(pdf);
        const std::optional<PDFPage> page = pdf->page(0);
        ASSERT_TRUE(page);
        ASSERT_FALSE(page->characterBoxes().empty());
        const PDFPageGeometry geometry = PDFPageGeometry::of(*page);
        EXPECT_EQ(geometry.keepsEveryBox(), c.keepsEveryBox);
        const qsizetype length = page->text().size();
        // Starts run from two before the text to one past its end.
        for (qsizetype start = -2; start <= length + 1; ++start) {
            // Ends begin one before the start, so lengths of -1 and 0 are tried too, as are ranges
            // that overrun the text.
            for (qsizetype end = start - 1; end <= length + 2; ++end) {
                const PDFTextRange range{start, end - start};
                std::optional<PDFRect> bounds = page->selection(range).bounds();
                // The geometry reports no extent where the selection's rectangle is empty or not
                // finite, so such bounds are made absent before the two are compared.
                if (bounds && (bounds->isEmpty() || !bounds->isFinite()))
                    bounds.reset();
                const std::optional<PDFVerticalExtent> extent = geometry.extent(range);
                ASSERT_EQ(extent.has_value(), bounds.has_value()) << start << "+" << range.length;
                if (extent) {
                    ASSERT_TRUE(sameBits(extent->y, bounds->y)) << start << "+" << range.length;
                    ASSERT_TRUE(sameBits(extent->height, bounds->height)) << start << "+" << range.length;
                }
            }
        }
    }
}
