// Pages read in a page reader process: the same pages as read here, refused the same way, and
// abandoned (never waited on) when the reader takes too long, dies or is stopped.

#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_page_image.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/pdf/stand_in_page_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace lumavoce;
using namespace lumavoce::testing;
using namespace std::chrono_literals;

namespace {

QByteArray ordinaryThenHostile(PDFTestPage hostile)
{
    PDFTestDocument document;
    document.pages.push_back(pageWithLines({QStringLiteral("An ordinary page comes first.")}));
    document.pages.push_back(std::move(hostile));
    return document.build();
}

// A short document whose pages the stand-in readers below never deliver, opened under `limits`.
std::optional<PDFDocument> openUnder(const PDFPageReaderLimits& limits)
{
    return PDFDocument::open(ordinaryThenHostile(pageWithLines({QStringLiteral("Never read.")})), limits);
}

void expectAbandoned(const Result<PDFPage, PDFPageFailure>& read)
{
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), PDFPageFailure::abandoned);
}

} // namespace

TEST(PDFPageReader, ContentCodedAsAnImageIsNotGivenOut)
{
    struct Case {
        const char* name;
        PDFTestPage page;
    };
    std::vector<Case> cases;
    for (const char* filter : {"/JBIG2Decode", "/DCTDecode", "/JPXDecode", "/CCITTFaxDecode", "/DCT",
                               "[/FlateDecode /JBIG2Decode]", "[/JPXDecode]"})
        cases.push_back({filter, imageCodedPage(filter)});
    // A form is content too: one coded as an image, drawn by an ordinary page.
    PDFTestPage drawing = pageWithLines({QStringLiteral("Words before the form.")});
    drawing.rawContent = "/Fm1 Do\n";
    drawing.xobjects.push_back({"Fm1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /JBIG2Decode",
                                imageCodedPage("/JBIG2Decode").contentData, false});
    cases.push_back({"a form coded as JBIG2", drawing});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = ordinaryThenHostile(c.page);
        const std::optional<PDFDocument> here = PDFDocument::open(bytes);
        ASSERT_TRUE(here);
        EXPECT_TRUE(here->page(0));
        const Result<PDFPage, PDFPageFailure> refused = here->readPage(1);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), PDFPageFailure::refused);

        // The reader process refuses it the same way, at once: it is not abandoned.
        const std::optional<PDFDocument> apart = PDFDocument::open(bytes, PDFPageReaderLimits{});
        ASSERT_TRUE(apart);
        const Result<PDFPage, PDFPageFailure> refusedApart = apart->readPage(1);
        ASSERT_FALSE(refusedApart);
        EXPECT_EQ(refusedApart.error(), PDFPageFailure::refused);
        EXPECT_TRUE(apart->page(0));
    }
}

TEST(PDFPageReader, PagesReadApartAreThePagesReadHere)
{
    PDFTestDocument document;
    PDFTestPage first;
    first.cropBox = PDFTestBox{10, 20, 600, 780};
    first.rotate = 90;
    first.runs.push_back({"Two runs", 72, 700, 12});
    first.runs.push_back({"on one baseline", 130, 700, 12, "Helvetica", 1, 0, 0});
    first.runs.push_back({"A second line", 72, 680, 10, "Times-BoldItalic"});
    first.rawContent = "BT /Helvetica 12 Tf 72 660 Td (A note mark.) Tj /Helvetica 7 Tf 4 Ts (2) Tj ET\n";
    document.pages.push_back(first);
    document.pages.push_back(pageWithLines({QStringLiteral("Caf\u00e9 na\u00efve \u00fcber"), QString()}));
    document.pages.push_back(PDFTestPage{});
    const QByteArray bytes = document.build();

    const std::optional<PDFDocument> here = PDFDocument::open(bytes);
    const std::optional<PDFDocument> apart = PDFDocument::open(bytes, PDFPageReaderLimits{});
    ASSERT_TRUE(here && apart);
    EXPECT_FALSE(here->page(0)->raisedCharacters().empty());
    const std::optional<PDFDocument> another = apart->openAnotherReader();
    ASSERT_TRUE(another);
    EXPECT_EQ(apart->pageCount(), 3);
    EXPECT_EQ(another->pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::optional<PDFPage> expected = here->page(i);
        ASSERT_TRUE(expected);
        for (const PDFDocument* reader : {&*apart, &*another}) {
            const std::optional<PDFPage> page = reader->page(i);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->index(), i);
            EXPECT_EQ(page->text(), expected->text());
            EXPECT_EQ(page->characterBoxes(), expected->characterBoxes());
            EXPECT_EQ(page->fontRuns(), expected->fontRuns());
            EXPECT_EQ(page->raisedCharacters(), expected->raisedCharacters());
            EXPECT_EQ(page->cropBox(), expected->cropBox());
            EXPECT_EQ(page->rotation(), expected->rotation());
            EXPECT_EQ(page->selection(page->cropBox()).ranges(), expected->selection(expected->cropBox()).ranges());
        }
    }
    EXPECT_FALSE(apart->page(3));
}

// A book's cover is page 0 drawn in a reader: pixel for pixel the page drawn here.
TEST(PDFPageReader, AFirstPageDrawnApartIsTheOneDrawnHere)
{
    PDFTestDocument document;
    PDFTestPage cover = pageWithLines({QStringLiteral("A cover in two colours")});
    cover.runs.push_back({"and a red line", 72, 600, 18, "Helvetica", 1, 0, 0});
    document.pages.push_back(cover);
    const QByteArray bytes = document.build();
    const QSize box(150, 200);
    const std::optional<QImage> here = renderPDFFirstPage(bytes, box);
    const std::optional<QImage> apart = renderPDFFirstPageInReader(bytes, box, PDFPageReaderLimits{});
    ASSERT_TRUE(here && apart);
    EXPECT_EQ(apart->format(), QImage::Format_RGB32);
    EXPECT_EQ(apart->size(), QSize(150, 194));
    EXPECT_EQ(*apart, *here);
    // Something was drawn on the white.
    bool marked = false;
    for (int y = 0; y < apart->height() && !marked; ++y) {
        for (int x = 0; x < apart->width() && !marked; ++x)
            marked = apart->pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_TRUE(marked);
}

TEST(PDFPageReader, AReadThatNeverEndsIsAbandonedWithinItsTime)
{
    const StandInPageReader stalling(StandInPageReader::neverAnswers());
    int asked = 0;
    PDFPageReaderLimits limits;
    limits.program = stalling.program();
    limits.pageTime = 200ms;
    limits.pageRequested = [&](int) { ++asked; };
    const std::optional<PDFDocument> document = openUnder(limits);
    ASSERT_TRUE(document);
    expectAbandoned(document->readPage(0));
    // An abandoned reader reads nothing more; it is not asked again.
    expectAbandoned(document->readPage(1));
    EXPECT_EQ(asked, 1);
}

TEST(PDFPageReader, StoppingAbandonsTheReadInProgress)
{
    const StandInPageReader stalling(StandInPageReader::neverAnswers());
    const CancellationToken stop;
    std::optional<std::jthread> stopper;
    PDFPageReaderLimits limits;
    limits.program = stalling.program();
    // Far longer than the test may take: only stopping ends the wait.
    limits.pageTime = std::chrono::hours(1);
    limits.stop = stop;
    limits.pageRequested = [&](int) { stopper.emplace([stop] { stop.cancel(); }); };
    const std::optional<PDFDocument> document = openUnder(limits);
    ASSERT_TRUE(document);
    expectAbandoned(document->readPage(0));
}

TEST(PDFPageReader, AReaderThatDiesOrCannotStartIsAbandoned)
{
    const StandInPageReader dying("exit 3");
    for (const QString& program : {dying.program(), QStringLiteral("/nonexistent/lumavoce-pdf-page-reader")}) {
        SCOPED_TRACE(program.toStdString());
        PDFPageReaderLimits limits;
        limits.program = program;
        const std::optional<PDFDocument> document = openUnder(limits);
        ASSERT_TRUE(document);
        expectAbandoned(document->readPage(0));
    }
}

TEST(PDFPageReader, AReaderOverItsMemoryLimitIsAbandoned)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the memory limit is not applied under the address sanitizer";
#else
    PDFPageReaderLimits limits;
    // Far below what poppler needs to start: the reader ends before it answers.
    limits.memoryBytes = qint64(1) << 20;
    const std::optional<PDFDocument> document = openUnder(limits);
    ASSERT_TRUE(document);
    expectAbandoned(document->readPage(0));
#endif
}
