/*
 * Checks that a PDF layout kept on disk gives the same reader presentation as measuring the pages,
 * and that a damaged or mismatched one is ignored and replaced. The fixture writes generated PDFs
 * to one temporary folder and kept layouts to another. Tests usually build with `keeping`, which
 * may write a layout, and then with `withoutPages`, which can succeed only from that layout, so
 * the second result shows whether it was used. The last test needs no files and exercises the
 * encoder and decoder directly.
 */
#include "documents/pdf/pdf_extractor.h"
#include "foundation/digest.h"
#include "foundation/uuid_text.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"
#include "reader/builder/pdf_layout_cache.h"
#include "reader/builder/pdf_layout_findings.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// Lines at uneven gaps (paragraph breaks to measure), a large bold title, bold and coloured
// lines, and an outline when asked for.
PDFTestDocument measuredBook(int pageCount, bool outlined)
{
    PDFTestDocument document;
    for (int page = 0; page < pageCount; ++page) {
        PDFTestPage made;
        if (page == 0)
            made.runs.push_back({QStringLiteral("The Quiet Harbour"), 72, 750, 24, "Helvetica-Bold"});
        made.runs.push_back({QStringLiteral("Page %1 begins where the tide turns").arg(page + 1), 72, 720, 12,
                             page % 3 == 0 ? "Helvetica-Bold" : "Helvetica"});
        made.runs.push_back({QStringLiteral("and the harbour lamps are lit again"), 72, 706, 12, "Helvetica-Oblique"});
        // On odd pages the baseline drops 46 points, from 706 to 660, which makes a paragraph gap.
        // On even pages it drops 14, the same as between the lines above. A one-page book
        // therefore has no such gap.
        PDFTestRun coloured{QStringLiteral("after a pause the boats come home"), 72, page % 2 ? 660.0 : 692.0, 12};
        // Red falls on pages 1, 5, 9 and so on, so a coloured line also follows a wide gap, and
        // books of one page have none.
        coloured.red = page % 4 == 1 ? 0.8 : 0;
        made.runs.push_back(coloured);
        made.runs.push_back({QStringLiteral("one by one into the quiet water."), 72, page % 2 ? 646.0 : 678.0, 12});
        document.pages.push_back(made);
    }
    // The second entry points to the last page, so in a one-page book both entries lead to page 0.
    if (outlined)
        document.outline = {{QStringLiteral("Arrival"), 0, 706, {}},
                            {QStringLiteral("Departure"), pageCount - 1, 792, {}}};
    return document;
}

// GoogleTest makes a new fixture for each test, so both temporary folders start empty and no
// layout passes from one test to another.
class PDFLayoutCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto folder = SafeDirectory::openRoot(m_data.path());
        // A fatal failure here makes GoogleTest skip the test body, which is why the tests
        // dereference `m_folder` without checking it.
        ASSERT_TRUE(folder);
        m_folder = std::move(*folder);
    }

    // Passing an existing id replaces that document's PDF at the same path; leaving it out gives a
    // new document with its own path.
    ManagedDocument store(const QByteArray& bytes, std::optional<QUuid> id = std::nullopt)
    {
        ManagedDocument document;
        document.id = id.value_or(QUuid::createUuid());
        document.displayName = QStringLiteral("Book.pdf");
        const QString path = m_copies.filePath(document.id.toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
        // Removing the old file first means that a second store under one id creates a new file
        // instead of truncating the existing one.
        QFile::remove(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        document.localURL = QUrl::fromLocalFile(path);
        // The size comes from `bytes` because `file` may still be buffering here; the data is
        // flushed when `file` closes on return.
        document.fileSizeBytes = bytes.size();
        return document;
    }

    // Changing `segmentUnits` cuts the same text into different segments, which gives a second
    // plan for an unchanged document.
    ReadingPlan planOf(const ManagedDocument& document, qint64 segmentUnits = 480)
    {
        auto extracted = PDFExtractor().extract(document);
        EXPECT_TRUE(extracted);
        ReadingPlanner::Configuration configuration{2, 0.75, segmentUnits, std::nullopt};
        auto plan = ReadingPlanner(configuration).makePlan(*extracted);
        EXPECT_TRUE(plan);
        return *plan;
    }

    // A build that keeps layouts in the data folder.
    Result<ReaderPresentation, PresentationBuildError> keeping(const ManagedDocument& document,
                                                               const ReadingPlan& plan) const
    {
        return DocumentPresentationBuilder().buildNow(document, plan, {}, m_data.path());
    }

    // The same by a builder unable to read any PDF: it succeeds only from a kept layout.
    Result<ReaderPresentation, PresentationBuildError> withoutPages(const ManagedDocument& document,
                                                                    const ReadingPlan& plan) const
    {
        DocumentPresentationBuilder::Configuration configuration;
        // The generated PDFs are longer than one byte, so this limit refuses them before a page
        // can be read.
        configuration.maximumFileBytes = 1;
        return DocumentPresentationBuilder(configuration).buildNow(document, plan, {}, m_data.path());
    }

    // Returns no bytes when the file is missing or cannot be opened, so a caller sees an empty
    // array and not a test failure.
    QByteArray cacheBytes(const QUuid& id) const
    {
        QFile file(m_data.filePath(pdfLayoutCacheFileName(id)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeCacheBytes(const QUuid& id, const QByteArray& bytes) const
    {
        QFile file(m_data.filePath(pdfLayoutCacheFileName(id)));
        // A failed ASSERT leaves only this helper; the calling test runs on, though it is marked
        // as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_data;
    QTemporaryDir m_copies;
    std::optional<SafeDirectory> m_folder;
};

// The layout's bytes with `body` in place of the layout and its checksum made to match.
QByteArray withBody(const QByteArray& body)
{
    // The digest is taken over exactly the bytes that are inserted, so a spoiled body still passes
    // the checksum and has to be refused for its content.
    return "{\"checksum\":\"" + hexDigest(sha256(body)).toLatin1() + "\",\"layout\":" + body + "}";
}

QByteArray bodyOf(const QByteArray& bytes)
{
    // The key with its quotes and colon is 9 characters long, so `start` is the first byte of the
    // layout. One byte is left off the end for the outer closing brace, which requires the layout
    // to be the last member.
    const qsizetype start = bytes.indexOf("\"layout\":") + 9;
    return bytes.mid(start, bytes.size() - start - 1);
}

} // namespace

TEST_F(PDFLayoutCacheTest, KeptLayoutGivesTheSamePresentationWithoutReadingAPage)
{
    const DocumentPresentationBuilder fromPages;
    for (const bool outlined : {false, true}) {
        for (const int pageCount : {1, 3, 40}) {
            SCOPED_TRACE(::testing::Message() << pageCount << " pages, outline " << outlined);
            const ManagedDocument document = store(measuredBook(pageCount, outlined).build());
            const ReadingPlan plan = planOf(document);
            const auto expected = fromPages.buildNow(document, plan);
            ASSERT_TRUE(expected) << expected.error().message().toStdString();
            // Nothing has been kept yet, so this build must fail. Without this check, the later
            // success would not prove that the kept layout was the source.
            EXPECT_FALSE(withoutPages(document, plan));

            const auto measured = keeping(document, plan);
            ASSERT_TRUE(measured);
            EXPECT_EQ(*measured, *expected);
            const auto kept = withoutPages(document, plan);
            ASSERT_TRUE(kept) << kept.error().message().toStdString();
            EXPECT_EQ(*kept, *expected);
            // The outline has to survive in the kept layout too; equal text alone would not show
            // that chapters still come from it.
            if (outlined) {
                EXPECT_EQ(kept->chapters.first().origin, ReaderChapterOrigin::embeddedOutline);
            }
        }
    }
}

TEST_F(PDFLayoutCacheTest, TheLayoutMeasuredWhileExtractingIsTheOneThePagesGive)
{
    const DocumentPresentationBuilder fromPages;
    DocumentPresentationBuilder::Configuration inProcess;
    // Without a page reader, the builder reads the pages itself, which gives a second way of
    // measuring to compare.
    inProcess.pageReader.reset();
    const DocumentPresentationBuilder readHere(inProcess);
    for (const bool outlined : {false, true}) {
        for (const int pageCount : {1, 3, 40}) {
            SCOPED_TRACE(::testing::Message() << pageCount << " pages, outline " << outlined);
            const ManagedDocument document = store(measuredBook(pageCount, outlined).build());
            PDFMeasuredLayout layout;
            // The extractor fills `layout` during the same pass that gives the text. The plan is
            // made from that text afterwards, so the two are joined only when the layout is kept.
            auto extracted = PDFExtractor().extract(document, {}, &layout);
            ASSERT_TRUE(extracted);
            auto plan = ReadingPlanner(ReadingPlanner::Configuration{2, 0.75, 480, std::nullopt}).makePlan(*extracted);
            ASSERT_TRUE(plan);
            const auto expected = fromPages.buildNow(document, *plan);
            ASSERT_TRUE(expected) << expected.error().message().toStdString();
            // Pages read in page readers or here give the same.
            EXPECT_EQ(*readHere.buildNow(document, *plan), *expected);

            ASSERT_TRUE(keepMeasuredPDFLayout(*m_folder, *plan, layout, PDFOutlineLimits{}));
            const QByteArray measured = cacheBytes(document.id);
            const auto kept = withoutPages(document, *plan);
            ASSERT_TRUE(kept) << kept.error().message().toStdString();
            EXPECT_EQ(*kept, *expected);
            // Byte for byte what a build from the pages keeps.
            ASSERT_TRUE(removePDFLayoutCache(*m_folder, document.id));
            // The removal just before this matters: with the earlier layout still there, this
            // build could use it and the byte comparison would show nothing.
            ASSERT_TRUE(keeping(document, *plan));
            EXPECT_EQ(cacheBytes(document.id), measured);
        }
    }
}

TEST_F(PDFLayoutCacheTest, AnythingButTheKeptLayoutOfThisCopyAndPlanIsMeasuredAgainAndKept)
{
    const QByteArray pdf = measuredBook(6, true).build();
    const ManagedDocument document = store(pdf);
    const ReadingPlan plan = planOf(document);
    const auto expected = DocumentPresentationBuilder().buildNow(document, plan);
    ASSERT_TRUE(expected);

    struct Case {
        const char* name;
        // Spoils what the first build kept; gives the plan the next builds use.
        std::function<ReadingPlan()> spoil;
    };
    const QUuid id = document.id;
    // The lambdas capture by reference and run inside the loop, each after a good layout has been
    // kept again, so the damage from one case does not reach the next.
    const Case cases[] = {
        {"missing",
         [&] {
             EXPECT_TRUE(removePDFLayoutCache(*m_folder, id));
             return plan;
         }},
        {"truncated",
         [&] {
             writeCacheBytes(id, cacheBytes(id).chopped(7));
             return plan;
         }},
        {"one byte changed",
         [&] {
             QByteArray bytes = cacheBytes(id);
             // The search text is 11 characters long, so this is the third character inside the
             // first block's array. Writing '2' over '1', and '1' over anything else, guarantees a
             // change while the stored checksum stays as it was.
             const qsizetype at = bytes.indexOf("\"blocks\":[[") + 13;
             bytes[at] = bytes[at] == '1' ? '2' : '1';
             writeCacheBytes(id, bytes);
             return plan;
         }},
        {"older version",
         [&] {
             // The checksum is made to match again, so the version number is the only reason left
             // to refuse this layout.
             writeCacheBytes(id, withBody(bodyOf(cacheBytes(id)).replace("\"version\":2", "\"version\":1")));
             return plan;
         }},
        {"not JSON",
         [&] {
             writeCacheBytes(id, "not a layout");
             return plan;
         }},
        {"a folder in its place",
         [&] {
             // The file must go first, because a folder cannot be created under a name that is in
             // use.
             EXPECT_TRUE(removePDFLayoutCache(*m_folder, id));
             EXPECT_TRUE(QDir(m_data.path()).mkdir(pdfLayoutCacheFileName(id)));
             return plan;
         }},
        {"another book's layout",
         [&] {
             // The other document has the same PDF bytes but its own id and file, so its layout is
             // intact and differs in which document and copy it belongs to.
             const ManagedDocument other = store(pdf);
             const ReadingPlan otherPlan = planOf(other);
             EXPECT_TRUE(keeping(other, otherPlan));
             QByteArray bytes = cacheBytes(other.id);
             EXPECT_TRUE(removePDFLayoutCache(*m_folder, id));
             writeCacheBytes(id, bytes);
             return plan;
         }},
        {"copy written again",
         [&] {
             // Id, path, size and contents stay the same and only the file on disk is new, so
             // comparing contents would not reveal the change.
             store(pdf, id);
             return plan;
         }},
        {"plan made again with other segments", [&] { return planOf(document, 24); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(keeping(document, plan));
        // Shows that the layout was usable before it was spoiled, so the refusal below is due to
        // the spoiling.
        ASSERT_TRUE(withoutPages(document, plan));
        const ReadingPlan used = each.spoil();

        // Not one answer is taken from it: the pages are read again...
        EXPECT_FALSE(withoutPages(document, used));
        const auto measured = keeping(document, used);
        ASSERT_TRUE(measured) << measured.error().message().toStdString();
        // The comparison uses `used` and not `plan`, because the last case returns a different
        // plan.
        EXPECT_EQ(*measured, *DocumentPresentationBuilder().buildNow(document, used));
        // Comparing through std::string compares the text and not two pointers. The rmdir below
        // succeeds only on an empty folder, so it also shows that the build left the folder alone.
        if (std::string(each.name) == "a folder in its place") {
            // ...and kept again, unless something else holds the name.
            EXPECT_TRUE(QDir(m_data.path()).rmdir(pdfLayoutCacheFileName(id)));
            continue;
        }
        // ...and kept again for the next build.
        const auto kept = withoutPages(document, used);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *measured);
    }
}

TEST_F(PDFLayoutCacheTest, DecodesOnlyIntactLayoutsOfItsOwnForm)
{
    KeptPDFLayout layout;
    layout.documentID = QUuid::createUuid();
    // The last number is odd and above 2^53, so a trip through a double would change it and fail
    // the equality check.
    layout.copy = {2049, 1234567, 4096, 1700000000123456789};
    layout.pageCount = 2;
    layout.pageTextsDigest = sha256("pages");
    layout.paragraphBreaks = {{0, {0, 10}, {11, 20}, true}, {1, {3, 4}, {8, 2}, false}};
    LayoutMetric measured;
    // Values such as this one need nearly all the digits a double can hold; rounding them when
    // writing would decode to a different number.
    measured.averageFontSize = 11.333333333333334;
    measured.maximumFontSize = 24;
    measured.boldFraction = 0.1;
    measured.italicFraction = 1;
    measured.extent = PDFVerticalExtent{699.5000000000001, 1e-7};
    measured.positionFromTop = 0;
    // The second block has an empty range, an unset metric and no colours, so absent values have
    // to survive the round trip as well as present ones.
    layout.blocks = {{0, {0, 31}, measured, {{{4, 6}, {0.8, 0, 0.125, 1}}}}, {1, {0, 0}, LayoutMetric{}, {}}};
    // The first title needs escaping for its quotes and backslash and has a non-ASCII letter; the
    // second entry has no character position.
    layout.outline = {{QStringLiteral("Caf\u00e9 \"One\"\\"), 1, 1, 0, 17},
                      {QStringLiteral("Two"), 2, 5, 1, std::nullopt}};

    const std::optional<QByteArray> bytes = encodePDFLayoutCache(layout);
    ASSERT_TRUE(bytes);
    const std::optional<KeptPDFLayout> decoded = decodePDFLayoutCache(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, layout);

    for (qsizetype length = 0; length < bytes->size(); ++length)
        ASSERT_FALSE(decodePDFLayoutCache(bytes->first(length))) << length;
    for (qsizetype at = 0; at < bytes->size(); ++at) {
        QByteArray changed = *bytes;
        // Flipping one bit changes the byte every time, and the digits 0 to 7 stay digits: '0'
        // becomes '4'. Such a change can still be valid JSON, so parsing alone would not catch it.
        changed[at] = char(changed[at] ^ 0x04);
        ASSERT_FALSE(decodePDFLayoutCache(changed)) << at;
    }

    // Well-formed JSON with a matching checksum that is still not this form of layout.
    const QByteArray body = bodyOf(*bytes);
    const std::pair<QByteArray, QByteArray> changes[] = {
        {"\"version\":2", "\"version\":3"},
        {",\"version\":2", ""},
        {"\"version\":2", "\"version\":2,\"extra\":0"},
        {"\"version\":2", "\"version\":2,\"pageCount\":2"},
        {uuidText(layout.documentID).toLatin1(), uuidText(layout.documentID).toLower().toLatin1()},
        {"[0,0,10,11,20,true]", "[0,0,10,11,20,1]"},
        {"[0,0,10,11,20,true]", "[0,0,-10,11,20,true]"},
        {"[0,0,10,11,20,true]", "[0,0,10,11,20,true,0]"},
        {"\"pageCount\":2", "\"pageCount\":-2"},
        {"\"pageCount\":2", "\"pageCount\":2.5"},
        {"[699.5000000000001,", "[\"699.5000000000001\","},
        {"[4,6,0.8,0,0.125,1]", "[4,6,0.8,0,0.125]"},
        {",17]", ",17.5]"},
    };
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(from.toStdString() + " -> " + to.toStdString());
        // If the text were absent, replace would do nothing; this reports an outdated case instead
        // of blaming the decoder.
        ASSERT_TRUE(body.contains(from));
        QByteArray changed = body;
        changed.replace(from, to);
        EXPECT_FALSE(decodePDFLayoutCache(withBody(changed)));
    }
    // The unchanged body goes through the same wrapping and decodes, so the refusals above come
    // from the edits.
    EXPECT_TRUE(decodePDFLayoutCache(withBody(body)));

    KeptPDFLayout infinite = layout;
    // JSON has no number for infinity, so the encoder has to return nothing for this layout.
    infinite.blocks[0].metric.averageFontSize = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodePDFLayoutCache(infinite));
}
