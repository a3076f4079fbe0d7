#include "documents/epub/epub_extractor.h"

#include "support/epub/epub_error_printing.h"
#include "support/epub/epub_test_book.h"
#include "epub_book_files.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace lumavoce {
namespace {

using namespace lumavoce::testing;
using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

const QUuid documentID("{3D6A1C9E-0F4B-4E27-9C55-2B8E7A1D4F60}");
const int workerCounts[] = {0, 2, 3, 8};

QByteArray chapterPath(int index)
{
    return "text/c" + QByteArray::number(index) + ".xhtml";
}

// A style sheet of `bytes` bytes whose last rule colours `selector`; the comment before it
// varies, so the sheet does not compress beyond the reader's ratio limit.
QByteArray paddedSheet(qsizetype bytes, const QByteArray& selector, const QByteArray& color)
{
    const QByteArray rule = selector + " { color: " + color + "; }\n";
    QByteArray padding(bytes - rule.size() - 4, ' ');
    quint32 state = 12345;
    for (char& c : padding) {
        state = state * 1103515245 + 12345;
        c = char('a' + (state >> 16) % 26);
    }
    return "/*" + padding + "*/" + rule;
}

// Chapter `index` of the many-section book. Sizes differ a lot (a long chapter every seventh, so
// some workers take one document while others take many); every chapter links the shared sheet,
// every third a second one, every tenth has a sheet of its own, and every seventeenth links one
// large sheet three times, which its budget allows only twice. Anchors are what the contents link.
QByteArray chapter(int index)
{
    QByteArray head = "<link rel=\"stylesheet\" href=\"../styles/shared.css\"/>";
    if (index % 3 == 0)
        head += "<link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/notes.css\"/>";
    if (index % 10 == 0)
        head += "<style>p.own { color: #006400; }</style>";
    if (index % 17 == 0)
        head += QByteArray("<link rel=\"stylesheet\" href=\"../styles/large.css\"/>").repeated(3);

    const QByteArray number = QByteArray::number(index);
    QByteArray body = "<section epub:type=\"chapter\"><h1 id=\"c" + number + "\">Chapter " + number + "</h1>";
    const int paragraphs = index % 7 == 0 ? 300 : index % 5 + 1;
    for (int p = 0; p < paragraphs; ++p) {
        const QByteArray n = QByteArray::number(p);
        body += "<p id=\"p" + number + "-" + n + "\" class=\"" + (p % 2 ? "warm" : "own") + "\">Paragraph " + n
            + " of chapter " + number + " has <span class=\"cool\">a cool phrase</span>, <em>emphasis</em>"
            + " and <span class=\"late\">a late colour</span>.</p>";
        if (p % 4 == 3)
            body += "<p class=\"note\">A note on \xC3\xA9t\xC3\xA9 and na\xC3\xAFve words.</p>";
    }
    return xhtmlDocument(body + "</section>", head);
}

// A book of many sections with a cover, a contents page and a non-linear item; any chapter can
// be replaced or broken to put failures where a test wants them.
struct ManySectionBook {
    int sections = 160;
    QHash<int, QByteArray> documents;  // replaces the chapter's document
    QHash<int, QByteArray> mediaTypes; // replaces the chapter's manifest media type
    QHash<int, quint32> wrongChecksums;
    QList<int> missingFiles; // in the manifest, not in the archive
    QByteArray navigation;   // replaces the contents page

    QByteArray build() const
    {
        EPUBTestBook book;
        QByteArray manifest = epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav")
            + epubItem("cover", "images/cover.png", "image/png", "cover-image")
            + epubItem("shared", "styles/shared.css", "text/css") + epubItem("notes", "styles/notes.css", "text/css")
            + epubItem("large", "styles/large.css", "text/css");
        QByteArray spine;
        QByteArray contents;
        for (int index = 0; index < sections; ++index) {
            const QByteArray id = "c" + QByteArray::number(index);
            manifest += epubItem(id, chapterPath(index), mediaTypes.value(index, "application/xhtml+xml"));
            spine += "<itemref idref=\"" + id + "\"" + (index % 23 == 22 ? " linear=\"no\"" : "") + "/>";
            contents += "<li><a href=\"" + chapterPath(index) + "#" + id + "\">Chapter " + QByteArray::number(index)
                + "</a></li>";
            if (missingFiles.contains(index))
                continue;
            book.add("OEBPS/" + chapterPath(index), documents.value(index, chapter(index)));
            if (wrongChecksums.contains(index))
                book.entries.last().crc = wrongChecksums.value(index);
        }
        book.add("OEBPS/styles/shared.css", ".warm { color: #a0522d; }\n.cool { color: #2f4f4f !important; }\n");
        book.add("OEBPS/styles/notes.css", "p.note { color: #8b008b; }\n");
        book.add("OEBPS/styles/large.css", paddedSheet(100000, ".late", "#ff0000"));
        book.add("OEBPS/images/cover.png", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, '\x01'));
        book.add("OEBPS/nav.xhtml",
                 navigation.isEmpty() ? xhtmlDocument("<nav epub:type=\"toc\"><ol>" + contents + "</ol></nav>")
                                      : navigation);
        book.add("OEBPS/content.opf", epubPackage(manifest, spine));
        return book.build();
    }
};

ManySectionBook changed(const std::function<void(ManySectionBook&)>& change)
{
    ManySectionBook book;
    change(book);
    return book;
}

class EPUBParallelExtractionTest : public EPUBBookFiles {
protected:
    static Result<EPUBPublication, Error> extract(const QString& path, int workers,
                                                  EPUBExtractorConfiguration configuration = {})
    {
        configuration.workers = workers;
        return EPUBExtractor(configuration).extract(QUrl::fromLocalFile(path), documentID, "Fallback");
    }
};

TEST_F(EPUBParallelExtractionTest, EveryWorkerCountGivesTheSamePublication)
{
    const QString path = write(ManySectionBook().build());
    const auto serial = extract(path, 1);
    ASSERT_TRUE(serial) << ::testing::PrintToString(serial.error());

    // The book is what it is meant to be, so that the comparison covers its features.
    ASSERT_EQ(serial->sections.size(), 160);
    ASSERT_TRUE(serial->cover);
    ASSERT_EQ(serial->tableOfContents.size(), 160);
    EXPECT_EQ(serial->tableOfContents[150].sectionIndex, 150);
    EXPECT_TRUE(serial->tableOfContents[150].sourceLocationUTF16.has_value());
    EXPECT_FALSE(serial->sections[22].isLinear);
    const auto colorsOf = [&](int section) {
        QSet<quint32> colors;
        for (const EPUBTextBlock& block : serial->sections[section].blocks) {
            for (const ReaderTextColorRun& run : block.colorRuns)
                colors.insert(quint32(qRound(run.color.red * 255)) << 16 | quint32(qRound(run.color.green * 255)) << 8
                              | quint32(qRound(run.color.blue * 255)));
        }
        return colors;
    };
    EXPECT_EQ(colorsOf(1), QSet<quint32>({0xa0522d, 0x2f4f4f}));
    EXPECT_EQ(colorsOf(3), QSet<quint32>({0xa0522d, 0x2f4f4f, 0x8b008b}));
    EXPECT_EQ(colorsOf(10), QSet<quint32>({0x2f4f4f, 0x006400})); // one paragraph, of the class "own"
    // Twice the large sheet fits one document's budget (the third link is ignored); no other
    // document's budget is touched.
    EXPECT_EQ(colorsOf(17), QSet<quint32>({0xa0522d, 0x2f4f4f, 0xff0000}));
    EXPECT_EQ(colorsOf(34), QSet<quint32>({0xa0522d, 0x2f4f4f, 0xff0000}));
    qint64 location = 0;
    for (const EPUBSection& section : serial->sections) {
        EXPECT_EQ(section.globalUTF16Range.location, location);
        EXPECT_EQ(serial->canonicalText.mid(location, section.canonicalText.size()), section.canonicalText);
        location += section.canonicalText.size() + 1;
    }
    EXPECT_EQ(location - 1, serial->canonicalText.size());

    for (const int workers : workerCounts) {
        const auto parallel = extract(path, workers);
        ASSERT_TRUE(parallel) << workers << " workers: " << ::testing::PrintToString(parallel.error());
        EXPECT_TRUE(*parallel == *serial) << workers << " workers";
    }
}

TEST_F(EPUBParallelExtractionTest, TheFirstFailureInSpineOrderIsTheOneReported)
{
    // The earlier failure sits at the end of a long chapter (index 14: 300 paragraphs), so a
    // worker finds the later one first.
    const QByteArray longBroken = chapter(14).replace("</section>", "<p>unclosed</section>");
    EPUBExtractorConfiguration smallText;
    smallText.maximumExtractedUTF16Units = 200000;
    const struct {
        const char* label;
        ManySectionBook book;
        EPUBExtractorConfiguration configuration;
        Error expected;
    } cases[] = {
        {"broken XHTML, then a missing file",
         changed([&](ManySectionBook& b) {
             b.documents[14] = longBroken;
             b.missingFiles = {120};
         }),
         {},
         Error::invalidXHTML("OEBPS/" + chapterPath(14))},
        {"a missing file, then broken XHTML",
         changed([&](ManySectionBook& b) {
             b.documents[130] = longBroken;
             b.missingFiles = {41};
         }),
         {},
         Error::missingSpineResource("OEBPS/" + chapterPath(41))},
        {"an unsupported type, then a bad checksum",
         changed([](ManySectionBook& b) {
             b.mediaTypes[60] = "image/png";
             b.wrongChecksums[90] = 7;
         }),
         {},
         Error::unsupportedSpineResource("OEBPS/" + chapterPath(60), "image/png")},
        {"a bad checksum, then broken XHTML",
         changed([](ManySectionBook& b) {
             b.documents[100] = "<p>";
             b.wrongChecksums[5] = 7;
         }),
         {},
         Error::archiveEntryChecksumMismatch("OEBPS/" + chapterPath(5))},
        // The contents page is read while the workers read the spine; its failure comes last.
        {"a broken contents page, then broken XHTML",
         changed([](ManySectionBook& b) {
             b.documents[150] = "<p>";
             b.navigation = "<nav";
         }),
         {},
         Error::invalidXHTML("OEBPS/" + chapterPath(150))},
        {"a broken contents page alone",
         changed([](ManySectionBook& b) { b.navigation = "<nav"; }),
         {},
         Error(Kind::invalidNavigation)},
        // The publication outgrows its limit only as sections are added up, in order.
        {"too much text in all, then broken XHTML", changed([](ManySectionBook& b) { b.documents[150] = "<p>"; }),
         smallText, Error(Kind::extractedTextTooLarge)},
    };
    for (const auto& c : cases) {
        const QString path = write(c.book.build());
        const auto serial = extract(path, 1, c.configuration);
        ASSERT_FALSE(serial) << c.label;
        if (c.expected.kind() == Kind::extractedTextTooLarge)
            EXPECT_EQ(serial.error().kind(), c.expected.kind()) << c.label;
        else
            EXPECT_EQ(serial.error(), c.expected) << c.label;
        for (const int workers : workerCounts) {
            const auto parallel = extract(path, workers, c.configuration);
            ASSERT_FALSE(parallel) << c.label << ", " << workers << " workers";
            EXPECT_EQ(parallel.error(), serial.error()) << c.label << ", " << workers << " workers";
        }
    }
}

TEST_F(EPUBParallelExtractionTest, CancellingWhileWorkersReadEndsWithCancelled)
{
    // Long enough that the cancellation lands while documents are being read.
    ManySectionBook big;
    big.sections = 1200;
    const QString path = write(big.build());
    for (const int workers : {1, 8}) {
        std::atomic<bool> started = false;
        EPUBExtractorConfiguration configuration;
        configuration.workers = workers;
        const EPUBExtractor extractor(configuration, [&](const QString& file, const FileReadOptions& options) {
            started = true;
            return readFile(file, options);
        });
        const CancellationToken token;
        std::optional<Result<EPUBPublication, Error>> outcome;
        std::thread reader([&] { outcome = extractor.extract(QUrl::fromLocalFile(path), documentID, "F", token); });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        token.cancel();
        reader.join();
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(*outcome) << workers << " workers";
        EXPECT_EQ(outcome->error(), Error::cancelled()) << workers << " workers";
    }
}

} // namespace
} // namespace lumavoce
