/*
 * Checks how a PDF's embedded outline becomes chapter candidates. `bookWith` makes a PDF and a
 * plan over its text, `readOutline` finds the characters that destinations point to, and
 * `collectOutlineEntries` turns these into marks and then into entries tied to plan segments. The
 * tests follow that path to look at the choice of level, unusable entries, missing destinations,
 * size limits and cancellation.
 */
#include "reader/builder/pdf_outline.h"
#include "reader/reader_test_plans.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

PDFTestOutlineItem item(const QString& title, int page, std::vector<PDFTestOutlineItem> children = {}, double top = 792)
{
    PDFTestOutlineItem made;
    made.title = title;
    made.pageIndex = page;
    made.top = top;
    made.children = std::move(children);
    return made;
}

// Four pages, the second blank; one segment per line: 0 and 1 on page 0, 2 and 3 on page 2, 4 on
// page 3.
struct Book {
    std::optional<PDFDocument> pdf;
    ReadingPlan plan;
};

// Page texts are read back from the generated PDF, so segment offsets match what the outline code
// finds on the same pages.
Book bookWith(std::vector<PDFTestOutlineItem> outline)
{
    const std::vector<std::vector<QString>> lines = {
        {QStringLiteral("First page line one."), QStringLiteral("First page line two.")},
        {},
        {QStringLiteral("Third page line one."), QStringLiteral("Third page line two.")},
        {QStringLiteral("Fourth page line one.")},
    };
    PDFTestDocument document;
    for (const auto& page : lines)
        document.pages.push_back(page.empty() ? PDFTestPage{} : pageWithLines(page));
    document.outline = std::move(outline);
    Book book;
    book.pdf = PDFDocument::open(document.build());
    EXPECT_TRUE(book.pdf);
    QStringList texts;
    for (int page = 0; page < 4; ++page)
        texts.append(book.pdf->page(page)->text());
    book.plan = planWithPages(texts);
    for (int page = 0; page < 4; ++page) {
        // Offsets start again on each page, while segments are added in page order; this gives the
        // numbers 0 to 4 that the tests expect.
        qint64 from = 0;
        for (const QString& line : lines[page])
            from = addSegmentOver(book.plan, page, line, from).sourceRange.end();
    }
    return book;
}

// The outline with every destination's page read, as a build reads them.
std::vector<PDFOutlineEntry> readOutline(const PDFDocument& pdf)
{
    PDFOutlineEntries outline(pdf);
    for (int page = 0; page < pdf.pageCount(); ++page) {
        // A page that cannot be read is passed over, and its entries are left without characters
        // from it.
        if (const std::optional<PDFPage> read = pdf.page(page))
            outline.take(page, outline.charactersOn(*read));
    }
    return outline.entries();
}

const PDFOutlineLimits limits;

Result<QList<OutlineEntry>, DocumentPresentationError> collectOutlineEntries(const Book& book,
                                                                             const CancellationToken& token = {})
{
    // The first step needs only the outline and the page count, and it alone can fail or be
    // cancelled. The plan comes in with the second step, which maps marks to segments.
    auto marks = collectOutlineMarks(readOutline(*book.pdf), book.pdf->pageCount(), limits, token);
    if (!marks)
        return marks.failure();
    return outlineEntriesFromMarks(*marks, book.plan);
}

QStringList labelsOf(const QList<OutlineEntry>& entries)
{
    QStringList labels;
    for (const OutlineEntry& entry : entries)
        labels.append(entry.label);
    return labels;
}

using Candidate = ReaderPresentationFactory::ChapterCandidate;
constexpr auto outlineOrigin = ReaderChapterOrigin::embeddedOutline;

} // namespace

TEST(PDFOutline, ChoosesTheFirstLevelThatDividesTheBook)
{
    struct Case {
        const char* name;
        std::vector<PDFTestOutlineItem> outline;
        QList<Candidate> candidates;
    };
    // Part A and Part B both start on segment 0, so their level divides nothing and the next one
    // is used, with chapters at 0, 2 and 4 gathered from both parts. A single level is accepted
    // even when it has one entry.
    const Case cases[] = {
        {"parts on one segment, chapters below",
         {item("Part A", 0, {item("Chapter 1", 0), item("Chapter 2", 2)}), item("Part B", 0, {item("Chapter 3", 3)})},
         {{"Chapter 1", 0, outlineOrigin}, {"Chapter 2", 2, outlineOrigin}, {"Chapter 3", 4, outlineOrigin}}},
        {"one level on one segment", {item("Only", 2)}, {{"Only", 2, outlineOrigin}}},
        {"no outline", {}, {}},
    };
    for (const Case& c : cases) {
        const Book book = bookWith(c.outline);
        auto entries = collectOutlineEntries(book);
        ASSERT_TRUE(entries) << c.name;
        EXPECT_EQ(outlineCandidatesFromEntries(*entries), c.candidates) << c.name;
    }
}

TEST(PDFOutline, SkipsUnusableEntriesButVisitsTheirChildren)
{
    // The first title has no letters or digits and the second is 241 characters long; both are
    // dropped, but the child of the first is still visited.
    const Book book = bookWith({
        item("\u2026 .", 0, {item("Inner", 2)}),
        item(QString(241, QChar('x')), 3),
        item("Blank Page", 1),
        item("Off The Page", 3, {}, 5000),
    });
    auto entries = collectOutlineEntries(book);
    ASSERT_TRUE(entries);
    EXPECT_EQ(labelsOf(*entries), (QStringList{"Inner", "Blank Page", "Off The Page"}));
    // The numbers are level, place in the walk and segment. Dropped entries still use up a place,
    // so "Blank Page" is 4 and not 2. Its page has no segments, so it starts at segment 2 on the
    // following page.
    const QList<OutlineEntry> expected = {{"Inner", 2, 2, 2}, {"Blank Page", 1, 4, 2}, {"Off The Page", 1, 5, 4}};
    EXPECT_EQ(*entries, expected);

    // Directly: a point outside the page or on no text gives the page's first segment, a page
    // without segments the next page's first, and no later page none.
    const PDFPage page = *book.pdf->page(2);
    // The page is fixed to index 2, so only the position varies between calls.
    const auto at = [&](double left, double top) {
        PDFDestination destination{2, true, left, top};
        return characterAtDestination(destination, page);
    };
    EXPECT_EQ(at(0, 5000), std::nullopt);
    EXPECT_EQ(outlineStartSegment(at(0, 5000), 2, book.plan), 2);
    EXPECT_EQ(outlineStartSegment(at(1, 1), 2, book.plan), 2);
    EXPECT_EQ(outlineStartSegment(std::nullopt, 1, book.plan), 2);
    // Index 4 is past the last page, so no segment follows and the result is empty.
    EXPECT_EQ(outlineStartSegment(std::nullopt, 4, book.plan), std::nullopt);
}

TEST(PDFOutline, WalkIsBoundedAndCancellable)
{
    std::vector<PDFTestOutlineItem> many;
    for (int k = 0; k < 5000; ++k)
        many.push_back(item(QStringLiteral("Entry %1").arg(k), k % 2 == 0 ? 0 : 2));
    PDFTestOutlineItem deep = item("Level 20", 0);
    // The chain is built from the inside out: "Level 20" is wrapped by 19, then 18, until "Level
    // 1" is outermost.
    for (int depth = 19; depth >= 1; --depth)
        deep = item(QStringLiteral("Level %1").arg(depth), 0, {deep});

    const Book wide = bookWith(many);
    auto visited = collectOutlineEntries(wide);
    ASSERT_TRUE(visited);
    // Reaching the limit is not an error: of 5000 entries, the first 2048 are returned.
    EXPECT_EQ(visited->size(), 2048);

    const Book tall = bookWith({deep});
    auto levels = collectOutlineEntries(tall);
    ASSERT_TRUE(levels);
    // Depth is cut in the same quiet way, keeping levels 1 to 12 of the 20.
    ASSERT_EQ(levels->size(), 12);
    EXPECT_EQ(levels->last().label, QStringLiteral("Level 12"));

    CancellationToken cancelled;
    // The token is cancelled before the walk starts, and the result is an error and not a
    // shortened list as with the limits.
    cancelled.cancel();
    auto stopped = collectOutlineEntries(wide, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), DocumentPresentationError::cancelled());
}
