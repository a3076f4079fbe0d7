/*
 * Runs the PDF extractor on documents built in memory and checks the extracted text, quality and
 * language, or the exact error. A test describes its pages, builds them into bytes, stores these
 * in the fixture's temporary folder and hands the resulting record to an extractor. Later tests
 * vary the number of workers and page readers, put a script in place of the reader program, or cap
 * the memory of the process. They show that the outcome does not depend on scheduling and that
 * costly or stalled pages end in an error; a run with one worker serves as their reference.
 */
#include "documents/pdf/pdf_extractor.h"
#include "support/bounded_wait.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/pdf/stand_in_page_reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Kind = PDFExtractionError::Kind;

class PDFExtractorTest : public ::testing::Test {
protected:
    // Names the file after the document's id and records its real size, so that a refusal in a
    // test comes from the content. GoogleTest makes a new fixture for each test, so the folder and
    // its files are never shared between tests.
    ManagedDocument store(const QByteArray& bytes, const QString& extension = QStringLiteral("pdf"))
    {
        ManagedDocument document;
        document.id = QUuid::createUuid();
        document.displayName = QStringLiteral("Book");
        const QString path = m_folder.filePath(document.id.toString(QUuid::WithoutBraces) + "." + extension);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        document.localURL = QUrl::fromLocalFile(path);
        document.fileSizeBytes = bytes.size();
        return document;
    }

    // Makes one page from each inner list; an empty list gives a page without text.
    static PDFTestDocument pages(const std::vector<std::vector<QString>>& texts)
    {
        PDFTestDocument document;
        for (const auto& lines : texts)
            document.pages.push_back(pageWithLines(lines));
        return document;
    }

    Result<ExtractedDocument, PDFExtractionFailure> extract(const QByteArray& bytes,
                                                            PDFExtractor::Configuration configuration = {})
    {
        return PDFExtractor(configuration).extract(store(bytes));
    }

    // Gives no value both for a success and for a failure of another type, such as a cancellation,
    // so comparing the result with an expected error fails in either case.
    static std::optional<PDFExtractionError> errorOf(const Result<ExtractedDocument, PDFExtractionFailure>& result)
    {
        if (result || !std::holds_alternative<PDFExtractionError>(result.error()))
            return std::nullopt;
        return std::get<PDFExtractionError>(result.error());
    }

    QTemporaryDir m_folder;
};

// The sentence is 47 UTF-16 units long. The text limit tests compute from its size, so their
// numbers follow if the wording changes.
const QString sentence = QStringLiteral("A page of ordinary prose that reads well aloud.");

} // namespace

TEST_F(PDFExtractorTest, DefaultLimits)
{
    const PDFExtractor extractor;
    EXPECT_EQ(extractor.configuration().maximumPageCount, 2000);
    EXPECT_EQ(extractor.configuration().maximumExtractedUTF16Units, 20000000);
    EXPECT_EQ(extractor.configuration().rejectBelowScore, 0.3);
}

TEST_F(PDFExtractorTest, RefusedFiles)
{
    ManagedDocument missing;
    missing.id = QUuid::createUuid();
    missing.localURL = QUrl::fromLocalFile(m_folder.filePath("nothing.pdf"));
    EXPECT_EQ(errorOf(PDFExtractor().extract(missing)), PDFExtractionError::of(Kind::fileMissing));
    // A path through a file where a folder should be names nothing either.
    const ManagedDocument file = store(QByteArray("x"));
    // POSIX systems report this path as "not a directory" and the one above as "no such file";
    // both have to end as a missing file.
    missing.localURL = QUrl::fromLocalFile(file.localURL.toLocalFile() + "/inside.pdf");
    EXPECT_EQ(errorOf(PDFExtractor().extract(missing)), PDFExtractionError::of(Kind::fileMissing));

    const QByteArray plain = pages({{sentence}}).build();
    // Its page tree counts one page and holds two: poppler would read one, qpdf two.
    QByteArray miscounted = pages({{sentence}, {sentence}}).build();
    // The replacement has the same length as the original, so the byte offsets in the file's
    // cross-reference table stay true and the count is the only thing wrong.
    miscounted.replace("] /Count 2 >>", "] /Count 1 >>");
    struct Case {
        const char* name;
        QByteArray bytes;
        PDFExtractionError expected;
    };
    // An empty user password lets a viewer open the file without asking, yet it still counts as
    // protected. Seven letters are too few for a document with text, while the eight letters in
    // MeanScoreDecides are enough.
    const Case cases[] = {
        {"text file", QByteArray("Just a text file.\n"), PDFExtractionError::of(Kind::corruptDocument)},
        {"open encryption", encryptWithQpdf(plain, "", "owner"), PDFExtractionError::of(Kind::protectedDocument)},
        {"password", encryptWithQpdf(plain, "user", "owner"), PDFExtractionError::of(Kind::protectedDocument)},
        {"seven letters", pages({{"abc defg"}}).build(), PDFExtractionError::of(Kind::imageOnlyDocument)},
        {"blank pages", pages({{}, {}}).build(), PDFExtractionError::of(Kind::imageOnlyDocument)},
        {"miscounted page tree", miscounted, PDFExtractionError::of(Kind::corruptDocument)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(extract(c.bytes)), c.expected) << c.name;
}

TEST_F(PDFExtractorTest, PageLimit)
{
    PDFTestDocument document;
    for (int i = 0; i < 2000; ++i)
        document.pages.push_back(pageWithLines({QStringLiteral("Page %1 of the long book").arg(i)}));
    // Built before the extra page is added, so one description gives both the longest accepted
    // book and the shortest refused one.
    const QByteArray limit = document.build();
    document.pages.push_back(pageWithLines({sentence}));
    const QByteArray over = document.build();
    // The error carries the number of pages found and the limit, in that order.
    EXPECT_EQ(errorOf(extract(over)), PDFExtractionError::tooManyPages(2001, 2000));
    const auto read = extract(limit);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pages.size(), 2000);
}

TEST_F(PDFExtractorTest, TextLimitCountsPageTextsOnly)
{
    const QByteArray two = pages({{sentence}, {sentence}}).build();
    // Two pages of 47 units make 94. The form feed that joins them in the canonical text is the
    // 95th unit; if it counted, the exact limit below would refuse the document.
    const qint64 total = 2 * sentence.size();
    PDFExtractor::Configuration exact;
    exact.maximumExtractedUTF16Units = total;
    EXPECT_TRUE(extract(two, exact));
    PDFExtractor::Configuration smaller;
    smaller.maximumExtractedUTF16Units = total - 1;
    // With a limit of 93 the error reports the 94 units reached on the second page and the limit
    // that was passed.
    EXPECT_EQ(errorOf(extract(two, smaller)), PDFExtractionError::extractedTextTooLarge(total, total - 1));
}

TEST_F(PDFExtractorTest, PagesJoinIntoTheCanonicalText)
{
    PDFTestDocument source = pages({{"Chapter one"}, {"Chapter two"}, {}});
    const auto extracted = extract(source.build());
    ASSERT_TRUE(extracted);
    // Form feeds stand between pages, so three pages have two of them, and the blank last page
    // leaves the text ending in one.
    EXPECT_EQ(extracted->canonicalText, QStringLiteral("Chapter one\fChapter two\f"));
    ASSERT_EQ(extracted->pages.size(), 3);
    // "Chapter one" takes units 0 to 10 and the form feed unit 11, so the second page starts at
    // 12. Its 11 units and the next form feed bring the blank page to 24.
    EXPECT_EQ(extracted->pages[1].globalUTF16Range, (SourceRange{12, 11}));
    EXPECT_EQ(extracted->pages[1].pageIndex, 1);
    EXPECT_EQ(extracted->pages[2].globalUTF16Range, (SourceRange{24, 0}));
    EXPECT_EQ(extracted->pages[2].quality.score, 0.0);
    EXPECT_EQ(extracted->extractionVersion, currentExtractionVersion);
    // Two sparse pages and a blank one: (0.75 + 0.75 + 0) / 3.
    EXPECT_DOUBLE_EQ(extracted->quality.score, 0.5);
    EXPECT_EQ(extracted->quality.disposition, ExtractionDisposition::warning);
    ASSERT_EQ(extracted->quality.warnings.size(), 3);
    EXPECT_EQ(extracted->quality.warnings[2].kind, DocumentQualityWarningKind::imageOnlyPage);
    EXPECT_EQ(extracted->quality.warnings[2].pageIndex, 2);
    EXPECT_FALSE(extracted->languageMetadata);
    for (const SourcePage& page : extracted->pages)
        EXPECT_EQ(page.documentID, extracted->document.id);
}

TEST_F(PDFExtractorTest, MeanScoreDecides)
{
    // Eight letters among seven symbols: a sparse, symbol-heavy page scores 0.75 - 0.15 = 0.6.
    const QString symbols = QStringLiteral("a=b=c=d=e=f=g=h");
    const auto accepted = extract(pages({{symbols}, {}}).build());
    ASSERT_TRUE(accepted);
    // The mean is (0.6 + 0) / 2 = 0.3, exactly the default rejectBelowScore. A score on the limit
    // is accepted, with a warning.
    EXPECT_EQ(accepted->quality.score, 0.3);
    EXPECT_EQ(accepted->quality.disposition, ExtractionDisposition::warning);

    // A second blank page lowers the mean to 0.2, under the limit. The refusal still carries the
    // full quality report; its four warnings are two for the symbol page and one for each blank
    // page.
    const auto refused = extract(pages({{symbols}, {}, {}}).build());
    const std::optional<PDFExtractionError> error = errorOf(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::unsupportedLayout);
    EXPECT_DOUBLE_EQ(error->quality.score, 0.6 / 3);
    EXPECT_EQ(error->quality.disposition, ExtractionDisposition::rejected);
    EXPECT_EQ(error->quality.warnings.size(), 4);
}

// Fonts without a Unicode map: a custom encoding with glyph names is read as its text; glyph
// names nothing knows leave raw codes, and the refusal names the fonts as its cause.
TEST_F(PDFExtractorTest, FontsWithoutAUnicodeMap)
{
    // Makes pages of three lines that differ only in how the font names its glyphs, so the
    // encoding alone decides between text and refusal.
    const auto document = [](PDFTestFontEncoding encoding, int pageCount) {
        PDFTestDocument made;
        for (int p = 0; p < pageCount; ++p) {
            PDFTestPage page;
            for (int line = 0; line < 3; ++line) {
                PDFTestRun run{sentence, 72, 700 - 14.0 * line, 12, "Times-Roman"};
                run.encoding = encoding;
                page.runs.push_back(run);
            }
            made.pages.push_back(page);
        }
        return made.build();
    };
    const auto named = extract(document(PDFTestFontEncoding::customGlyphNames, 2));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pages.at(1).canonicalText, QStringList(3, sentence).join(u'\n'));
    EXPECT_EQ(named->quality.disposition, ExtractionDisposition::accepted);

    // Run with one page and with several, since the refusal must not depend on the length of the
    // book.
    for (const int pageCount : {1, 3}) {
        const std::optional<PDFExtractionError> error =
            errorOf(extract(document(PDFTestFontEncoding::unknownGlyphNames, pageCount)));
        ASSERT_TRUE(error) << pageCount;
        EXPECT_EQ(error->kind, Kind::unmappedFontText) << pageCount;
        EXPECT_EQ(error->message(),
                  "This PDF's fonts carry no map from their glyphs to text, so its words cannot be "
                  "read. Try a copy exported with selectable text.");
    }
    // A scan is still a scan.
    EXPECT_EQ(errorOf(extract(pages({{}, {}}).build()))->kind, Kind::imageOnlyDocument);
}

TEST_F(PDFExtractorTest, LayoutEvidenceAndLanguage)
{
    PDFTestDocument source;
    PDFTestPage page;
    // A 16-point line set apart from four 10-point lines below it, 12 points from one to the next,
    // gives the two blocks expected further down, the first of them a heading.
    page.runs.push_back({"A Heading", 72, 720, 16});
    for (int i = 0; i < 4; ++i)
        page.runs.push_back({sentence, 72, 690.0 - 12 * i, 10});
    source.pages.push_back(page);
    struct Case {
        std::optional<QByteArray> lang;
        std::optional<DocumentLanguageMetadata> expected;
    };
    // A missing entry gives no metadata at all. A string is read as a tag and lowercased. A name
    // object or a string of 1025 letters gives no tag, but sets the flag for an unrecognised one,
    // so the reader can be asked instead of the entry being passed over.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QByteArray("(EN-gb)"), DocumentLanguageMetadata{{{"en-gb"}}, false}},
        {QByteArray("/en"), DocumentLanguageMetadata{{}, true}},
        {"(" + QByteArray(1025, 'a') + ")", DocumentLanguageMetadata{{}, true}},
    };
    for (const Case& c : cases) {
        source.language = c.lang;
        const auto extracted = extract(source.build());
        ASSERT_TRUE(extracted);
        EXPECT_EQ(extracted->languageMetadata, c.expected);
        const SourcePage& first = extracted->pages[0];
        ASSERT_TRUE(first.textBlocks);
        ASSERT_EQ(first.textBlocks->size(), 2);
        EXPECT_EQ((*first.textBlocks)[0].role, SourceTextBlockRole::heading);
        // These parts have no value when the page has nothing to put in them, which is not the
        // same as an empty list.
        EXPECT_FALSE(first.footnoteRanges);
        EXPECT_FALSE(first.blockReadingOrder);
        EXPECT_FALSE(first.blockContinuationRanges);
    }
}

TEST_F(PDFExtractorTest, CancellationStopsTheExtraction)
{
    const ManagedDocument document = store(pages({{sentence}}).build());
    CancellationToken token;
    token.cancel();
    const auto direct = PDFExtractor().extract(document, token);
    ASSERT_FALSE(direct);
    // Cancellation is a separate alternative of the failure type and not a kind of
    // PDFExtractionError, so errorOf would give nothing for it.
    EXPECT_TRUE(std::holds_alternative<CancellationError>(direct.error()));

    PDFExtractor extractor;
    const auto queued = waitBounded(extractor.extractOnWorker(document, token));
    // The outer value tells whether the worker answered within the time allowed, the inner one how
    // the extraction ended. Both are checked, or a worker that hangs could pass for a cancelled
    // one.
    ASSERT_TRUE(queued);
    ASSERT_FALSE(*queued);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(queued->error()));
    // The same extractor takes a new job after the cancelled one: cancelling belongs to the token
    // and does not stop the worker for good.
    const auto fresh = waitBounded(extractor.extractOnWorker(document, CancellationToken()));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(*fresh);
}

namespace {

// Keeps the process's address space within `extra` bytes of what it uses now, for the scope.
// Under the address sanitizer, which reserves terabytes of shadow memory up front, no cap fits
// beside it: none is set.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap([[maybe_unused]] qint64 extra)
    {
#if !defined(__SANITIZE_ADDRESS__)
        getrlimit(RLIMIT_AS, &m_saved);
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        // The first field of statm is the total size of the address space, counted in pages, hence
        // the multiplication by the page size.
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        rlimit capped = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process could not raise it again when the scope ends.
        capped.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + extra);
        // Stays false when the size cannot be read or the limit cannot be set, and then the
        // destructor leaves the limits alone.
        m_active = setrlimit(RLIMIT_AS, &capped) == 0;
#endif
    }
    ~AddressSpaceCap()
    {
        if (m_active)
            setrlimit(RLIMIT_AS, &m_saved);
    }

private:
    rlimit m_saved{};
    bool m_active = false;
};

} // namespace

TEST_F(PDFExtractorTest, APageThatWouldDecodeGigabytesIsRefusedQuickly)
{
    // Three inline JBIG2 images of 100000 x 100000 pixels: the text passes would decode each
    // into 1.25 GB. The file is under 40 KB.
    PDFTestDocument document = pages({{sentence}, {sentence}});
    QByteArray images;
    for (int i = 0; i < 3; ++i)
        images += "q 10 0 0 10 72 400 cm BI /W 100000 /H 100000 /BPC 1 /IM true /F /JBIG2Decode ID "
            + whiteJBIG2Page(100000) + "\nEI Q\n";
    // The second page's content is replaced, so a page that reads normally comes before the
    // refused one.
    document.pages[1].rawContent = images;
    const QByteArray bytes = document.build();
    ASSERT_LT(bytes.size(), 40 * 1024);

    // 512 MiB is less than one decoded image, so an attempt to decode would run out of address
    // space instead of passing slowly. The cap is set after the document has been built and lasts
    // until the end of the test.
    const AddressSpaceCap cap(qint64(512) << 20);
    const auto refused = errorOf(extract(bytes));
    // Errors count pages from 1, so the page at index 1 is reported as page 2.
    ASSERT_EQ(refused, PDFExtractionError::pageRefusedForSafety(2));
    // Refused for safety, not taken for a damaged file.
    EXPECT_EQ(refused->message(),
              "Page 2 of this PDF was refused for safety: reading it would take far more time "
              "and memory than a page of text needs. Try a simpler text-based PDF.");
}

TEST_F(PDFExtractorTest, ContentCodedAsAnImageIsRefusedQuickly)
{
    // Content streams coded as JBIG2 (an all-white page 100000 pixels square, 1.25 GB once
    // decoded) or as JPEG: poppler would decode them; the page work measure cannot.
    for (const char* filter : {"/JBIG2Decode", "[/FlateDecode /DCTDecode]"}) {
        SCOPED_TRACE(filter);
        PDFTestDocument document = pages({{sentence}});
        document.pages.push_back(imageCodedPage(filter));
        const QByteArray bytes = document.build();
        // The page reader inherits the cap: had poppler read the page, it would have been abandoned.
        const AddressSpaceCap cap(qint64(512) << 20);
        EXPECT_EQ(errorOf(extract(bytes)), PDFExtractionError::pageRefusedForSafety(2));
    }
}

TEST_F(PDFExtractorTest, APageReadThatNeverEndsIsAbandonedWithAClearError)
{
    // A script in place of the reader program that never gives an answer, so only the time limit
    // can end a read.
    const StandInPageReader stalling(StandInPageReader::neverAnswers());
    const ManagedDocument document = store(pages({{sentence}, {sentence}}).build());
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        PDFExtractor::Configuration configuration;
        configuration.workers = workers;
        // One page is enough to occupy a worker, so even this document of two pages is shared out
        // when three are allowed.
        configuration.pagesPerWorker = 1;
        configuration.pageReader->program = stalling.program();
        configuration.pageReader->pageTime = std::chrono::milliseconds(200);
        const auto extracted = PDFExtractor(configuration).extract(document);
        // With several workers both pages may stall at once; the error must still name the first.
        ASSERT_EQ(errorOf(extracted), PDFExtractionError::pageReadAbandoned(1));
        EXPECT_EQ(errorOf(extracted)->message(),
                  "Page 1 of this PDF could not be read within the safety limits for time and memory. Try a simpler "
                  "text-based PDF.");
    }
}

TEST_F(PDFExtractorTest, DestroyingTheExtractorDoesNotWaitOnAPageRead)
{
    const StandInPageReader stalling(StandInPageReader::neverAnswers());
    std::promise<void> asked;
    // A promise can be fulfilled only once and throws on a second attempt, so the flag guards it
    // in case more than one request for a page is reported.
    std::once_flag once;
    PDFExtractor::Configuration configuration;
    configuration.pageReader->program = stalling.program();
    // Far longer than the test may take: only the extractor going ends the read.
    configuration.pageReader->pageTime = std::chrono::hours(1);
    // The callback refers to local variables declared before the extractor, so they outlive it and
    // the worker that calls back.
    configuration.pageReader->pageRequested = [&](int) { std::call_once(once, [&] { asked.set_value(); }); };
    auto extractor = std::make_unique<PDFExtractor>(configuration);
    auto extraction = extractor->extractOnWorker(store(pages({{sentence}}).build()));
    // Waits until a page has been asked for, so that the extractor is destroyed in the middle of a
    // read and not before the job has begun.
    ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    extractor.reset();
    // The future outlives the extractor and must still be answered: with a cancellation, and
    // within the bounded wait, although the read itself could go on for an hour.
    const auto outcome = waitBounded(std::move(extraction));
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(outcome->error()));
}

namespace {

// A configuration that reads pages on `workers` threads even for a short book.
PDFExtractor::Configuration withWorkers(int workers, PDFExtractor::Configuration configuration = {})
{
    configuration.workers = workers;
    configuration.pagesPerWorker = 1;
    return configuration;
}

// A page the extractor refuses to read: an inline image declared 100000 pixels square.
PDFTestPage costlyPage()
{
    PDFTestPage page = pageWithLines({sentence});
    page.rawContent = "q 10 0 0 10 72 400 cm BI /W 100000 /H 100000 /BPC 1 /IM true /F /JBIG2Decode ID "
        + whiteJBIG2Page(100000) + "\nEI Q\n";
    return page;
}

// Pages of different shapes (headings, blank pages, turned and cropped pages, listings,
// footnotes, lines of different lengths), so that a result placed on the wrong page shows.
PDFTestDocument variedBook()
{
    PDFTestDocument source;
    // The shape repeats every 5 pages and the number of lines every 6, so the same pair returns
    // only after 30 pages. Pages with text also carry a chapter or page number that tells such
    // pairs apart.
    for (int i = 0; i < 45; ++i) {
        PDFTestPage page;
        const int lines = 3 + i % 6;
        switch (i % 5) {
        case 0:
            page.runs.push_back({QStringLiteral("Chapter %1").arg(i / 5 + 1), 72, 720, 16});
            for (int line = 0; line < lines; ++line)
                page.runs.push_back({sentence, 72, 690.0 - 12 * line, 10});
            break;
        case 1:
            break;
        case 2:
            page = pageWithLines({sentence, QStringLiteral("Turned page %1.").arg(i), sentence});
            // The turned pages have the indexes 2, 7, 12, 17 and so on, which gives rotations of
            // 180, 270, 0 and 90 degrees in turn.
            page.rotate = 90 * (i % 4);
            page.cropBox = PDFTestBox{10, 20, 600, 780};
            break;
        case 3:
            for (int line = 0; line < lines; ++line)
                page.runs.push_back({QStringLiteral("for (int i = %1; i < n; ++i) a[i] = b[i] * %2;").arg(line).arg(i),
                                     72, 700.0 - 11 * line, 9, "Courier"});
            break;
        default:
            for (int line = 0; line < lines; ++line)
                page.runs.push_back({sentence, 72, 700.0 - 12 * line, 10});
            // Small type at the foot of the page, well below the last body line, which is never
            // lower than 616 here.
            page.runs.push_back({QStringLiteral("1 A note at the foot of page %1.").arg(i), 72, 60, 7});
            break;
        }
        source.pages.push_back(std::move(page));
    }
    return source;
}

} // namespace

TEST_F(PDFExtractorTest, SeveralWorkersReadTheSameDocument)
{
    PDFTestDocument source = variedBook();
    source.language = "(en-GB)";
    const ManagedDocument document = store(source.build());
    // One worker reads the pages with no other beside it, which makes its result the reference for
    // the other counts.
    const auto expected = PDFExtractor(withWorkers(1)).extract(document);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->pages.size(), 45);
    for (int workers : {2, 3, 8}) {
        SCOPED_TRACE(workers);
        const auto extracted = PDFExtractor(withWorkers(workers)).extract(document);
        ASSERT_TRUE(extracted);
        // Compares the whole document, so a page in the wrong place, a shifted range or a lost
        // language entry makes it fail.
        EXPECT_TRUE(*extracted == *expected);
    }
    // The default configuration keeps a book this short on one reader, with the same result.
    const auto unconfigured = PDFExtractor().extract(document);
    ASSERT_TRUE(unconfigured);
    EXPECT_TRUE(*unconfigured == *expected);
}

TEST_F(PDFExtractorTest, TheFirstFailingPageDecidesWhateverTheWorkers)
{
    const qint64 perPage = sentence.size();
    // Page indexes count from 0 and the errors from 1, so index 6 is reported as page 7. The rule
    // under test is that the earliest failing page decides, even if another worker meets a later
    // failure first.
    struct Case {
        const char* name;
        std::vector<int> costlyPages;
        // The text limit is first passed on this page, when set.
        std::optional<int> overTextLimitAt;
        PDFExtractionError expected;
    };
    const Case cases[] = {
        {"two refused pages", {6, 31}, std::nullopt, PDFExtractionError::pageRefusedForSafety(7)},
        {"the first page refused", {0, 31}, std::nullopt, PDFExtractionError::pageRefusedForSafety(1)},
        {"the last page refused", {39}, std::nullopt, PDFExtractionError::pageRefusedForSafety(40)},
        {"text limit passed before a refused page",
         {31},
         6,
         PDFExtractionError::extractedTextTooLarge(7 * perPage, 7 * perPage - 1)},
        {"a refused page before the text limit is passed", {6}, 31, PDFExtractionError::pageRefusedForSafety(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forty equal pages, some of them then swapped for costly ones. Equal lengths make it
        // simple to compute on which page the text limit is passed.
        PDFTestDocument source = pages(std::vector<std::vector<QString>>(40, {sentence}));
        for (int page : c.costlyPages)
            source.pages[size_t(page)] = costlyPage();
        const ManagedDocument document = store(source.build());
        for (int workers : {1, 3, 8}) {
            SCOPED_TRACE(workers);
            PDFExtractor::Configuration configuration;
            if (c.overTextLimitAt)
                configuration.maximumExtractedUTF16Units = (*c.overTextLimitAt + 1) * perPage - 1;
            EXPECT_EQ(errorOf(PDFExtractor(withWorkers(workers, configuration)).extract(document)), c.expected);
        }
    }
}

TEST_F(PDFExtractorTest, MeasuringTheLayoutChangesNothingAndMeasuresEachPageAsItsReadGives)
{
    PDFTestDocument source = variedBook();
    // Destinations lie on the left edge: a line set flush against it holds one's point.
    PDFTestPage flush;
    flush.runs.push_back({QStringLiteral("Flush against the edge."), 0, 700, 12});
    source.pages.push_back(flush);
    // The varied book fills the indexes 0 to 44, so the added page is 45. Counting the nested one
    // there are four entries, listed parent before child: Start, Turned, Flush, Off the page. The
    // third points into the 12-point line drawn at 700, the last far above its page.
    source.outline = {{QStringLiteral("Start"), 0, 720, {{QStringLiteral("Turned"), 2, 700, {}}}},
                      {QStringLiteral("Flush"), 45, 705, {}},
                      {QStringLiteral("Off the page"), 44, 5000, {}}};
    const ManagedDocument document = store(source.build());
    const auto expected = PDFExtractor(withWorkers(1)).extract(document);
    ASSERT_TRUE(expected);

    // What reading each page here gives.
    QFile file(document.localURL.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected layout is computed here page by page, in order and without the extractor, so
    // that the comparison below does not rest on the code under test alone.
    const std::optional<PDFDocument> pdf = PDFDocument::open(file.readAll());
    ASSERT_TRUE(pdf);
    std::vector<PDFPageGeometry> pages;
    PDFOutlineEntries outline(*pdf);
    for (int index = 0; index < pdf->pageCount(); ++index) {
        const std::optional<PDFPage> page = pdf->page(index);
        ASSERT_TRUE(page);
        pages.push_back(PDFPageGeometry::of(*page));
        outline.take(index, outline.charactersOn(*page));
    }
    ASSERT_EQ(outline.entries().size(), 4u);
    EXPECT_EQ(outline.entries()[2].character, 0);
    // The page was read but has no character at that height. Two separate fields keep this apart
    // from a destination whose page was never read.
    EXPECT_TRUE(outline.entries()[3].pageRead);
    EXPECT_FALSE(outline.entries()[3].character);

    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        PDFMeasuredLayout layout;
        // The layout is an extra output: passing it must leave the extracted document equal to the
        // one made without it.
        const auto extracted = PDFExtractor(withWorkers(workers)).extract(document, {}, &layout);
        ASSERT_TRUE(extracted);
        EXPECT_TRUE(*extracted == *expected);
        // Geometry is compared by position, so one stored under the wrong index by a worker that
        // finished early would show.
        EXPECT_TRUE(layout.pages == pages);
        EXPECT_EQ(layout.outline.entries(), outline.entries());
        // The layout records which file it was measured from, by the identity of the stored copy.
        EXPECT_EQ(layout.copy, *fileIdentity(document.localURL.toLocalFile()));
    }
}

TEST_F(PDFExtractorTest, OnePoolOfPageReadersServesEveryPage)
{
    // Each start of the reader leaves a line in the log before the real reader runs.
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("starts"));
    // The script hands its arguments on and uses exec, so the real reader takes the place of the
    // shell and answers the extractor directly. Appending keeps the lines of readers that start at
    // the same time.
    const StandInPageReader counting("echo started >> '" + log.toLocal8Bit()
                                     + "'\nexec '" LUMAVOCE_TEST_PAGE_READER "' \"$@\"");
    const ManagedDocument document = store(variedBook().build());
    const auto expected = PDFExtractor(withWorkers(1)).extract(document);
    ASSERT_TRUE(expected);
    // Pairs of workers and readers. The pool is as large as the smaller number, since a reader
    // beyond the number of workers would have nothing to do: 1, 1, 2 and 3 starts are expected.
    const std::pair<int, int> cases[] = {{1, 4}, {3, 1}, {3, 2}, {8, 3}};
    for (const auto& [workers, readers] : cases) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, " << readers << " readers");
        // Clears the starts of the previous case, which would otherwise be counted again.
        QFile::remove(log);
        PDFExtractor::Configuration configuration = withWorkers(workers);
        configuration.pageReaders = readers;
        configuration.pageReader->program = counting.program();
        const auto extracted = PDFExtractor(configuration).extract(document);
        ASSERT_TRUE(extracted);
        EXPECT_TRUE(*extracted == *expected);
        QFile starts(log);
        ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
        const qsizetype started = starts.readAll().count("started");
        EXPECT_GE(started, 1);
        // More starts than this would mean that readers were started anew for later pages instead
        // of being used again across the 45 pages.
        EXPECT_LE(started, std::min(workers, readers));
        // The whole pool starts with the reading, before any page needs it.
        EXPECT_EQ(started, std::min(workers, readers));
    }
}
