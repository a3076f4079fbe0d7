/*
 * Builds reader presentations from PDF files written for each test and checks the refusals, the
 * chapters, the colours and the worker count. The fixture stores the bytes as a managed copy, runs
 * the real extractor and planner on it, and hands document and plan to the builder, which reads
 * the file again. Many refusal tests therefore keep the plan and rewrite the file under the same
 * document ID, so that the two disagree. Page numbers in errors and blocks count from zero, while
 * generated chapter titles count from one.
 */
#include "documents/pdf/pdf_extractor.h"
#include "support/bounded_wait.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Error = DocumentPresentationError;

// An empty changedThirdPage leaves the book unchanged. Otherwise just the first line of page index
// 2 differs, so a comparison with the plain book must point at index 2 and not at the page count.
PDFTestDocument bookOf(int pageCount, const QString& changedThirdPage = {})
{
    PDFTestDocument document;
    for (int page = 0; page < pageCount; ++page) {
        const QString text = page == 2 && !changedThirdPage.isEmpty()
            ? changedThirdPage
            : QStringLiteral("Page %1 tells a short story about the sea.").arg(page + 1);
        document.pages.push_back(pageWithLines({text, QStringLiteral("It goes on for one more line here.")}));
    }
    return document;
}

// Each test gets its own temporary folder, so copies stored by one test cannot be seen by another.
class DocumentPresentationBuilderTest : public ::testing::Test {
protected:
    // Passing an existing ID with the same extension overwrites that document's file, since the
    // path is made of those two parts. A different extension gives a second file beside the first.
    ManagedDocument store(const QByteArray& bytes, const QString& extension = QStringLiteral("pdf"),
                          std::optional<QUuid> id = std::nullopt)
    {
        ManagedDocument document;
        document.id = id.value_or(QUuid::createUuid());
        document.displayName = QStringLiteral("Book");
        const QString path = m_folder.filePath(document.id.toString(QUuid::WithoutBraces) + "." + extension);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        document.localURL = QUrl::fromLocalFile(path);
        document.fileSizeBytes = bytes.size();
        return document;
    }

    // The managed copy and the plan the real extractor and planner make of it.
    std::pair<ManagedDocument, ReadingPlan> planned(const QByteArray& bytes)
    {
        // The plan describes the bytes as they were at this moment. Later calls to store can
        // replace the file without touching the plan, which is what the mismatch tests rely on.
        const ManagedDocument document = store(bytes);
        auto extracted = PDFExtractor().extract(document);
        EXPECT_TRUE(extracted);
        auto plan = ReadingPlanner{}.makePlan(*extracted);
        EXPECT_TRUE(plan) << plan.error().message().toStdString();
        return {document, *plan};
    }

    // Deletes its contents when the fixture is destroyed, so managed documents returned by store
    // are usable only within the test that made them.
    QTemporaryDir m_folder;
};

} // namespace

// Some inputs carry two faults at once, and the error returned shows which check runs first. Keep
// the faults paired when adding cases, or the order is no longer tested.
TEST_F(DocumentPresentationBuilderTest, ChecksInOrder)
{
    const DocumentPresentationBuilder builder;
    const QByteArray pdf = bookOf(3).build();
    const auto [document, plan] = planned(pdf);
    // The unchanged pair must build; otherwise the refusals below would prove nothing about the
    // change made in each of them.
    ASSERT_TRUE(builder.buildNow(document, plan));

    ManagedDocument missing = document;
    missing.localURL = QUrl::fromLocalFile(m_folder.filePath("gone.pdf"));

    // An empty optional means the build succeeded, so comparing it with an expected error fails
    // the test instead of reading an error that is not there.
    auto errorOf = [&](const ManagedDocument& managed, const ReadingPlan& readingPlan,
                       const CancellationToken& token = {}) -> std::optional<Error> {
        auto built = builder.buildNow(managed, readingPlan, token);
        if (built)
            return std::nullopt;
        if (!built.error().presentationError())
            return Error::corruptDocument(); // an extractor's refusal; none is expected here
        return *built.error().presentationError();
    };

    ManagedDocument web = document;
    web.localURL = QUrl(QStringLiteral("https://example.org/book.pdf"));
    EXPECT_EQ(errorOf(web, plan), Error::sourceMustBeAFileURL());

    // The file is gone and the plan belongs to another ID. Expecting documentMismatch shows that
    // the IDs are compared before the file is looked for.
    ReadingPlan otherPlan = plan;
    otherPlan.documentID = QUuid::createUuid();
    EXPECT_EQ(errorOf(missing, otherPlan), Error::documentMismatch());

    // The added character makes the segment's text differ from the source it was planned from,
    // while the document and its file stay as they were.
    ReadingPlan broken = plan;
    broken.segments[0].sourceText += QStringLiteral("!");
    EXPECT_EQ(errorOf(document, broken), Error::invalidReadingPlan());

    EXPECT_EQ(errorOf(missing, plan), Error::fileMissing());

    // The bytes are a valid PDF and the ID matches the plan, so the txt extension is the one thing
    // that can cause the refusal. The original pdf file is untouched by this call.
    const ManagedDocument text = store(pdf, QStringLiteral("txt"), document.id);
    EXPECT_EQ(errorOf(text, plan), Error::corruptDocument());
    ManagedDocument linked = document;
    const QString link = m_folder.filePath(QStringLiteral("link.pdf"));
    // The link leads to the very file that built above, so the refusal comes from the path being a
    // link and not from the content.
    ASSERT_TRUE(QFile::link(document.localURL.toLocalFile(), link));
    linked.localURL = QUrl::fromLocalFile(link);
    EXPECT_EQ(errorOf(linked, plan), Error::corruptDocument());

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(errorOf(document, plan, cancelled), Error::cancelled());

    // The same copy rewritten: what the file holds now decides.
    struct Case {
        const char* name;
        QByteArray bytes;
        Error error;
    };
    // The plan still describes the three-page book. A fourth page gives a mismatch at 0, as the
    // page count concerns the whole document, while changed words on the third page give its
    // index, 2.
    const Case cases[] = {
        {"not a PDF", "Just some text.", Error::corruptDocument()},
        {"empty user password", encryptWithQpdf(pdf, "", "owner"), Error::protectedDocument()},
        {"one page more", bookOf(4).build(), Error::sourceMismatch(0)},
        {"third page changed", bookOf(3, QStringLiteral("The third page now says something else.")).build(),
         Error::sourceMismatch(2)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        // Overwrites the file that document.localURL already names, so the document value itself
        // needs no update between cases.
        store(c.bytes, QStringLiteral("pdf"), document.id);
        EXPECT_EQ(errorOf(document, plan), c.error) << c.name;
    }
}

// Twelve pages without headings or an outline fall into page groups of ten: indices 0 to 9 become
// "Pages 1–10" and the remaining two become "Pages 11–12".
TEST_F(DocumentPresentationBuilderTest, BuildsAValidatedPresentationOnItsWorker)
{
    const auto [document, plan] = planned(bookOf(12).build());
    DocumentPresentationBuilder builder;
    const auto built = waitBounded(builder.build(document, plan));
    // Two layers are unwrapped: the first check says the wait ended with a value, the second that
    // the build inside it succeeded.
    ASSERT_TRUE(built);
    ASSERT_TRUE(*built) << built->error().message().toStdString();
    const ReaderPresentation& presentation = **built;
    EXPECT_TRUE(presentation.validate(plan));
    ASSERT_EQ(presentation.chapters.size(), 2);
    EXPECT_EQ(presentation.chapters[0].title, QStringLiteral("Pages 1\u201310"));
    EXPECT_EQ(presentation.chapters[1].title, QStringLiteral("Pages 11\u201312"));
    EXPECT_EQ(presentation.blocks.first().pageIndex, 0);
    EXPECT_EQ(presentation.blocks.last().pageIndex, 11);

    CancellationToken cancelled;
    cancelled.cancel();
    // A cancelled build still has to deliver a result within the wait; it must not leave the
    // caller waiting.
    const auto refused = waitBounded(builder.build(document, plan, cancelled));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_TRUE(isCancellation(refused->error()));
}

TEST_F(DocumentPresentationBuilderTest, TitleHeadingsAndChaptersFromTheOutlineOrTheHeadings)
{
    const QString prose = QStringLiteral("The boats came in slowly while the lamps were lit along the quay.");
    PDFTestDocument pdf;
    for (int page = 0; page < 2; ++page) {
        // Font size sets the ranks apart: 24 on the first page, 18 on the second, against prose at
        // 11. The prose lines stand 40 apart, at 660, 620, 580 and 540, well below the heading at
        // 720.
        PDFTestPage made;
        made.runs.push_back({page == 0 ? QStringLiteral("The Quiet Harbour") : QStringLiteral("Chapter Two"), 72, 720,
                             page == 0 ? 24.0 : 18.0, "Helvetica-Bold"});
        for (int line = 0; line < 4; ++line)
            made.runs.push_back({prose, 72, 660.0 - 40 * line, 11});
        pdf.pages.push_back(made);
    }
    const DocumentPresentationBuilder builder;

    const auto [plain, plainPlan] = planned(pdf.build());
    auto byHeadings = builder.buildNow(plain, plainPlan);
    ASSERT_TRUE(byHeadings) << byHeadings.error().message().toStdString();
    EXPECT_EQ(byHeadings->blocks.first().role, ReaderBlockRole::title);
    ASSERT_EQ(byHeadings->chapters.size(), 2);
    EXPECT_EQ(byHeadings->chapters[0].title, QStringLiteral("The Quiet Harbour"));
    EXPECT_EQ(byHeadings->chapters[1].title, QStringLiteral("Chapter Two"));
    EXPECT_EQ(byHeadings->chapters[1].origin, ReaderChapterOrigin::detectedHeading);

    // The pages keep their headings and gain an outline with other names, so the titles show which
    // source won: the outline takes precedence over detected headings.
    pdf.outline = {{QStringLiteral("Arrival"), 0, 792, {}}, {QStringLiteral("Departure"), 1, 792, {}}};
    const auto [outlined, outlinedPlan] = planned(pdf.build());
    auto byOutline = builder.buildNow(outlined, outlinedPlan);
    ASSERT_TRUE(byOutline) << byOutline.error().message().toStdString();
    ASSERT_EQ(byOutline->chapters.size(), 2);
    EXPECT_EQ(byOutline->chapters[0].title, QStringLiteral("Arrival"));
    EXPECT_EQ(byOutline->chapters[1].title, QStringLiteral("Departure"));
    EXPECT_EQ(byOutline->chapters[1].pageIndex, 1);
    EXPECT_EQ(byOutline->chapters[1].origin, ReaderChapterOrigin::embeddedOutline);
}

namespace {

// Pages whose lines sit at uneven gaps (paragraph breaks to measure), some set bold and some in
// colour; `changedPage` gets other words.
PDFTestDocument variedBook(int pageCount, int changedPage = -1)
{
    // The patterns repeat at different intervals. Even pages put the third line at 692, 14 below
    // the second; odd pages put it at 660, a gap of 46. Bold comes every third page from index 0,
    // and colour on indices 1, 5, 9 and so on.
    PDFTestDocument document;
    for (int page = 0; page < pageCount; ++page) {
        PDFTestPage made;
        const QString words = page == changedPage ? QStringLiteral("Other words stand here now")
                                                  : QStringLiteral("Page %1 begins where the tide turns").arg(page + 1);
        made.runs.push_back({words, 72, 720, 12, page % 3 == 0 ? "Helvetica-Bold" : "Helvetica"});
        made.runs.push_back({QStringLiteral("and the harbour lamps are lit again"), 72, 706, 12});
        PDFTestRun coloured{QStringLiteral("after a pause the boats come home"), 72, page % 2 ? 660.0 : 692.0, 12};
        coloured.red = page % 4 == 1 ? 0.8 : 0;
        made.runs.push_back(coloured);
        made.runs.push_back({QStringLiteral("one by one into the quiet water."), 72, page % 2 ? 646.0 : 678.0, 12});
        document.pages.push_back(made);
    }
    return document;
}

} // namespace

TEST_F(DocumentPresentationBuilderTest, ColouredTextAfterAWordBrokenAtALineEndColoursThatText)
{
    // The reader shows "elec-" / "tric" joined: the colour after it must move with the text.
    PDFTestDocument book;
    PDFTestPage page;
    page.runs.push_back({QStringLiteral("The harbour lamps burn with elec-"), 72, 720, 12});
    page.runs.push_back({QStringLiteral("tric light all the night"), 72, 706, 12});
    PDFTestRun coloured{QStringLiteral("and the boats come home."), 72, 692, 12};
    coloured.red = 0.8;
    page.runs.push_back(coloured);
    book.pages.push_back(page);
    const auto [document, plan] = planned(book.build());
    const auto built = DocumentPresentationBuilder().buildNow(document, plan);
    ASSERT_TRUE(built) << built.error().message().toStdString();
    QStringList colouredTexts;
    // A colour run's range counts within its own block's text, so it is cut from that block. A
    // range that ignored the dropped hyphen would begin or end at the wrong letter and change the
    // collected string.
    for (const ReaderBlock& block : built->blocks) {
        for (const ReaderTextColorRun& run : block.colorRuns)
            colouredTexts.append(block.text.mid(run.range.location, run.range.length));
    }
    EXPECT_EQ(colouredTexts, QStringList{QStringLiteral("and the boats come home.")});
}

TEST_F(DocumentPresentationBuilderTest, PagesReadOnWorkersGiveTheSamePresentation)
{
    // One plan serves both builds, so a difference between the presentations can come only from
    // how the pages were read.
    const auto [document, plan] = planned(variedBook(40).build());
    DocumentPresentationBuilder::Configuration serial;
    serial.workers = 1;
    DocumentPresentationBuilder::Configuration parallel;
    parallel.workers = 4;
    const auto alone = DocumentPresentationBuilder(serial).buildNow(document, plan);
    ASSERT_TRUE(alone) << alone.error().message().toStdString();
    const auto spread = DocumentPresentationBuilder(parallel).buildNow(document, plan);
    ASSERT_TRUE(spread) << spread.error().message().toStdString();
    EXPECT_EQ(*spread, *alone);
    // The fixture has what the passes measure: paragraph gaps, bold and coloured text.
    EXPECT_GT(alone->blocks.size(), 40);
    EXPECT_TRUE(std::any_of(alone->blocks.cbegin(), alone->blocks.cend(),
                            [](const ReaderBlock& block) { return !block.colorRuns.isEmpty(); }));

    // A later page that no longer matches is named, whoever read it.
    const ManagedDocument changed = store(variedBook(40, 29).build(), QStringLiteral("pdf"), document.id);
    // Page index 29 lies well inside the book, so with four workers it is not simply the first
    // page read. Both configurations must report the same index.
    for (const auto& configuration : {serial, parallel}) {
        const auto refused = DocumentPresentationBuilder(configuration).buildNow(changed, plan);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), PresentationBuildError(Error::sourceMismatch(29)));
    }
}
