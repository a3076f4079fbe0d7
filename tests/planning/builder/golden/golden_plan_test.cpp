// The whole plan of three small books, compared with the plans kept in this folder, so that any
// change of a planning or extraction rule shows up as a changed plan. An intended change is
// accepted by rewriting the kept plans (run the test with LUMAVOCE_WRITE_GOLDEN=1) and, when a
// cached plan of the old rules must not be reused, by raising the plan version.

#include "planning/builder/reading_planner.h"

#include "documents/epub/epub_extractor.h"
#include "support/epub/epub_test_book.h"
#include "documents/extraction/document_extractor.h"
#include "documents/pdf/pdf_extractor.h"
#include "planning/model/reading_plan_json.h"
#include "support/pdf/pdf_test_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QUuid bookID{"{6a7b8c9d-0e1f-4a2b-9c3d-4e5f6a7b8c9d}"};

ManagedDocument managedCopy(const QString& path)
{
    ManagedDocument document;
    document.id = bookID;
    document.displayName = QFileInfo(path).fileName();
    document.localURL = QUrl::fromLocalFile(path);
    document.fileSizeBytes = QFileInfo(path).size();
    return document;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One printed page: a small running header, the body lines (a line starting with "#" is a
// chapter heading set large, an empty line a paragraph gap) and a small page number.
testing::PDFTestPage printedPage(const std::vector<QString>& body, int number)
{
    testing::PDFTestPage page;
    page.runs.push_back({u"THE QUIET HARBOUR"_qs, 72, 750, 9});
    double y = 700;
    for (const QString& line : body) {
        if (line.isEmpty()) {
            y -= 10;
        } else if (line.startsWith(u'#')) {
            page.runs.push_back({line.mid(1), 72, y, 18});
            y -= 30;
        } else {
            page.runs.push_back({line, 72, y, 12});
            y -= 14.4;
        }
    }
    page.runs.push_back({QString::number(number), 300, 40, 9});
    return page;
}

// Three pages with a running header, page numbers, chapter headings, a list, dialogue, a
// sentence that runs over a page break, a hyphenated line end, a title and a formula.
QByteArray harbourPDF()
{
    testing::PDFTestDocument document;
    document.pages.push_back(printedPage({u"#Chapter One"_qs, u"Mr. Hale kept the light-"_qs,
                                          u"house for thirty years."_qs, u"He wrote x\u00B2 + 1 = y on the wall."_qs,
                                          u""_qs, u"Mara: \"We leave at dawn.\" She closed the door."_qs, u""_qs,
                                          u"The boats came home late that night and"_qs},
                                         1));
    document.pages.push_back(printedPage({u"tied up along the old stone quay."_qs, u""_qs, u"His list said:"_qs,
                                          u"- Trim the wick."_qs, u"- Polish the lens."_qs},
                                         2));
    document.pages.push_back(printedPage(
        {u"#Chapter Two"_qs, u"The winter was long, and the sea froze"_qs, u"near the shore for the first time."_qs},
        3));
    return document.build();
}

// One page of a manual: a page counter at the top right, the body lines, an optional footnote
// set small near the bottom and a chapter foot in sentence case.
testing::PDFTestPage manualPage(const std::vector<QString>& body, int number, int total, const QString& note = {},
                                testing::PDFTestFontEncoding encoding = testing::PDFTestFontEncoding::winAnsi)
{
    testing::PDFTestPage page;
    page.runs.push_back({u"%1 / %2"_qs.arg(number).arg(total), 500, 750, 9});
    double y = 700;
    for (const QString& line : body) {
        testing::PDFTestRun run{line, 72, y, 12, "Times-Roman"};
        run.encoding = encoding;
        page.runs.push_back(run);
        y -= 14.4;
    }
    if (!note.isEmpty())
        page.runs.push_back({note, 72, 90, 9});
    page.runs.push_back({u"Binary packages"_qs, 72, 40, 9});
    return page;
}

// Four pages of a manual: words broken at line ends that the book also spells whole and one it
// never does, a compound broken at its own hyphen, page counters, a foot in sentence case, a
// footnote marker glued to its word, a word broken over a page break and a page set in a font
// whose encoding is its own, without a Unicode map.
QByteArray manualPDF()
{
    testing::PDFTestDocument document;
    document.pages.push_back(
        manualPage({u"Every package is built from its source and"_qs, u"installed on the machine with an elec-"_qs,
                    u"tric signal of approval from the archive."_qs, u"The signal is sent over a modem.1 Nobody"_qs,
                    u"checks the heavier-than-"_qs, u"air machines by hand."_qs},
                   1, 4, u"1 A modem turns the signal into sound on a telephone line."_qs));
    document.pages.push_back(manualPage({u"An electric current drives the build, and the"_qs, u"main-"_qs,
                                         u"tainer signs the result so that users can trust"_qs,
                                         u"the packages they install from the archive, and"_qs,
                                         u"the archive keeps them safe for a long time be-"_qs},
                                        2, 4));
    document.pages.push_back(manualPage({u"tween one release and the next, as a maintainer"_qs,
                                         u"would expect from any careful archive of this kind."_qs,
                                         u"Each release is tested between builds."_qs},
                                        3, 4));
    // Set in a font with a custom encoding and no Unicode map: read through its glyph names.
    document.pages.push_back(manualPage(
        {u"The last page lists what every user should know"_qs, u"before installing packages from the archive."_qs}, 4,
        4, {}, testing::PDFTestFontEncoding::customGlyphNames));
    return document.build();
}

Result<ExtractedDocument, QString> extractedPDF(const QTemporaryDir& folder, const QByteArray& bytes)
{
    const QString path = folder.filePath(bookID.toString(QUuid::WithoutBraces) + u".pdf"_qs);
    if (!writeFile(path, bytes))
        return fail(u"cannot write the PDF"_qs);
    auto extracted = PDFExtractor().extract(managedCopy(path));
    if (!extracted)
        return fail(message(extracted.error()));
    return *extracted;
}

Result<ExtractedDocument, QString> extractedEPUB(const QTemporaryDir& folder, const QString& name)
{
    const QByteArray bytes =
        testing::packEPUBFolder(QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/fixtures/epub/") + name);
    const QString path = folder.filePath(bookID.toString(QUuid::WithoutBraces) + u".epub"_qs);
    if (bytes.isEmpty() || !writeFile(path, bytes))
        return fail(u"cannot pack the book"_qs);
    const ManagedDocument copy = managedCopy(path);
    auto publication = EPUBExtractor().extract(copy.localURL, bookID, u"Fallback"_qs);
    if (!publication)
        return fail(publication.error().text());
    auto extracted = DocumentExtractor::extractedDocument(*publication, copy);
    if (!extracted)
        return fail(extracted.error().text());
    return *extracted;
}

void expectGoldenPlan(const Result<ExtractedDocument, QString>& document, const QString& goldenName)
{
    ASSERT_TRUE(document) << document.error().toStdString();
    const auto plan = ReadingPlanner{}.makePlan(*document);
    ASSERT_TRUE(plan) << plan.error().message().toStdString();
    const auto bytes = encodeReadingPlan(*plan);
    ASSERT_TRUE(bytes);
    const QByteArray actual = QJsonDocument::fromJson(*bytes).toJson(QJsonDocument::Indented);

    const QString goldenPath = QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/planning/builder/golden/") + goldenName;
    if (qEnvironmentVariableIsSet("LUMAVOCE_WRITE_GOLDEN")) {
        ASSERT_TRUE(writeFile(goldenPath, actual));
        return;
    }
    QFile golden(goldenPath);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
    const QByteArray expected = golden.readAll();
    if (actual != expected) {
        const QString written = QDir::current().filePath(goldenName);
        writeFile(written, actual);
        FAIL() << "the plan differs from " << goldenPath.toStdString() << "; this build's plan is in "
               << written.toStdString();
    }
    // The kept plan is a valid cache file that reads back as the same plan.
    const auto decoded = decodeReadingPlan(expected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *plan);
}

TEST(GoldenPlanTest, PDFBook)
{
    QTemporaryDir folder;
    expectGoldenPlan(extractedPDF(folder, harbourPDF()), u"harbour-pdf.reading.json"_qs);
}

TEST(GoldenPlanTest, PDFManual)
{
    QTemporaryDir folder;
    expectGoldenPlan(extractedPDF(folder, manualPDF()), u"manual-pdf.reading.json"_qs);
}

TEST(GoldenPlanTest, EpubBook)
{
    QTemporaryDir folder;
    expectGoldenPlan(extractedEPUB(folder, u"orchard-epub2"_qs), u"orchard-epub2.reading.json"_qs);
}

} // namespace
} // namespace lumavoce
