/*
 * Runs the cover loader against real files: small PDFs, EPUBs and images are built in memory,
 * written to a temporary folder, and loaded by id, URL and expected size. A returned cover is
 * decoded again as PNG so that its pixel size can be checked. Refused input must give no cover,
 * and a failed or cancelled load must not spoil a later one. Other tests call the decoding and
 * thumbnail functions and the byte cache directly, without a file. The shut-down test swaps in its
 * own reader program and builds its own loader.
 */
#include "library/covers/desktop_cover_loader.h"

#include "support/epub/epub_test_book.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using testing::runTask;

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

QByteArray onePagePDF(std::optional<testing::PDFTestBox> cropBox = std::nullopt)
{
    testing::PDFTestDocument document;
    testing::PDFTestPage page = testing::pageWithLines({QStringLiteral("Cover page")});
    page.cropBox = cropBox;
    document.pages.push_back(page);
    return document.build();
}

QByteArray epubWithCover(const QByteArray& coverBytes)
{
    const QByteArray manifest =
        testing::epubItem("cover", "cover.png", "image/png", "cover-image") + testing::epubItem("c1", "c1.xhtml");
    testing::EPUBTestBook book;
    book.add("OEBPS/content.opf",
             testing::epubPackage(manifest, "<itemref idref=\"c1\"/>",
                                  "<dc:title>T</dc:title><dc:language>en</dc:language>"))
        .add("OEBPS/c1.xhtml", testing::xhtmlDocument("<p>Text.</p>"))
        .add("OEBPS/cover.png", coverBytes);
    return book.build();
}

// A JPEG with an EXIF block saying "rotate 90° clockwise to show" (orientation 6).
QByteArray jpegWithOrientation6(QSize size)
{
    QByteArray jpeg = encoded(picture(size), "jpeg");
    // Big-endian TIFF header: the mark MM, the number 42, then 8 as the offset of the first
    // directory, right behind these eight bytes. The lengths are given explicitly because the
    // literals contain zero bytes, at which a plain conversion would stop.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                          // one entry
    // Tag 0x0112, type 3 (16-bit), count 1; the value 6 fills the first two bytes of its four-byte
    // field and the rest is padding.
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // Orientation = 6
    tiff += QByteArray("\x00\x00\x00\x00", 4);                                  // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34, written high byte first as 00 22.
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    // Offset 2 is just behind the two-byte start-of-image marker, which must stay first in a JPEG.
    jpeg.insert(2, segment);
    return jpeg;
}

// Each test gets its own folder and its own loader, so a cover found in the loader's cache was put
// there by the same test. The loader is declared last and is therefore destroyed before the folder
// its files lie in.
class CoverLoaderTest : public ::testing::Test {
protected:
    // Names the file after the lower-case id plus the extension as given, and truncates, so a
    // second call with the same id and extension replaces the contents under the same URL.
    QUrl write(const QUuid& id, const QString& extension, const QByteArray& bytes)
    {
        const QString path = folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + extension);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    std::optional<QByteArray> load(const QUuid& id, const QUrl& url, qint64 size,
                                   CancellationToken token = CancellationToken())
    {
        return *runTask(loader.loadCover(id, url, size, token));
    }

    QTemporaryDir folder;
    DesktopCoverLoader loader;
};

TEST_F(CoverLoaderTest, RendersPDFFirstPageAndEPUBCoverAndCachesByIdAndSize)
{
    const QUuid pdfID = QUuid::createUuid();
    const QByteArray pdf = onePagePDF();
    const QUrl pdfURL = write(pdfID, ".pdf", pdf);
    const auto pdfCover = load(pdfID, pdfURL, pdf.size());
    ASSERT_TRUE(pdfCover);
    const QImage pdfImage = QImage::fromData(*pdfCover, "png");
    // Width is the tighter bound: 480 / 612 is about 0.784 and 640 / 792 about 0.808, so the
    // height becomes 792 x 0.784, rounded to 621.
    EXPECT_EQ(pdfImage.size(), QSize(480, 621)); // a 612 x 792 page fitted into 480 x 640
    EXPECT_TRUE(runTask(loader.isCached(DesktopCoverLoader::cacheKey(pdfID, pdf.size()))).value_or(false));

    // The key: upper-case UUID, a colon and the size.
    EXPECT_EQ(DesktopCoverLoader::cacheKey(QUuid("{6f0e3d8a-1b2c-4d5e-8f90-a1b2c3d4e5f6}"), 42),
              QStringLiteral("6F0E3D8A-1B2C-4D5E-8F90-A1B2C3D4E5F6:42"));

    // An upper-case ".EPUB" is an EPUB; the same bytes under ".pdf" are read as a PDF and fail.
    const QByteArray epub = epubWithCover(encoded(picture({300, 450}), "png"));
    const QUuid epubID = QUuid::createUuid();
    const auto epubCover = load(epubID, write(epubID, ".EPUB", epub), epub.size());
    ASSERT_TRUE(epubCover);
    EXPECT_EQ(QImage::fromData(*epubCover, "png").size(), QSize(300, 450)); // never enlarged
    const QUuid otherID = QUuid::createUuid();
    EXPECT_FALSE(load(otherID, write(otherID, ".pdf", epub), epub.size()));
}

TEST_F(CoverLoaderTest, SizeMismatchGivesNoneEvenWithTheOldSizeCached)
{
    const QUuid id = QUuid::createUuid();
    const QByteArray pdf = onePagePDF();
    const QUrl url = write(id, ".pdf", pdf);
    ASSERT_TRUE(load(id, url, pdf.size()));
    write(id, ".pdf", pdf + QByteArray(10, ' '));
    // The file is now ten bytes longer, yet a cover was loaded under the old size's key; giving
    // none shows that the file's size is compared even when the key would hit. The next call
    // matches neither the file nor that key.
    EXPECT_FALSE(load(id, url, pdf.size()));
    EXPECT_FALSE(load(id, url, pdf.size() + 1));
}

TEST_F(CoverLoaderTest, IrregularFilesAndSizesGiveNone)
{
    const QByteArray pdf = onePagePDF();
    struct Case {
        const char* name;
        std::function<QUrl(const QUuid&)> make;
        qint64 size;
    };
    // Apart from the two size cases, the declared size is that of the good PDF, so the kind of
    // file is what refuses it. Each file is made only when its case runs, under the id then
    // loaded.
    const std::vector<Case> cases = {
        {"symlink",
         [&](const QUuid& id) {
             const QUrl target = write(QUuid::createUuid(), ".pdf", pdf);
             const QString link = folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + ".pdf");
             EXPECT_EQ(
                 ::symlink(QFile::encodeName(target.toLocalFile()).constData(), QFile::encodeName(link).constData()),
                 0);
             return QUrl::fromLocalFile(link);
         },
         pdf.size()},
        {"fifo",
         [&](const QUuid& id) {
             const QString path = folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + ".pdf");
             // A blocking open for reading waits until a pipe has a writer, and none comes here,
             // so a loader that opened it that way would hang.
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return QUrl::fromLocalFile(path);
         },
         pdf.size()},
        {"second hard link",
         [&](const QUuid& id) {
             const QUrl url = write(id, ".pdf", pdf);
             EXPECT_EQ(::link(QFile::encodeName(url.toLocalFile()).constData(),
                              QFile::encodeName(folder.filePath("other.pdf")).constData()),
                       0);
             return url;
         },
         pdf.size()},
        {"size 0", [&](const QUuid& id) { return write(id, ".pdf", {}); }, 0},
        {"over 100 MiB", [&](const QUuid& id) { return write(id, ".pdf", pdf); }, 104857601},
        {"missing", [&](const QUuid& id) { return QUrl::fromLocalFile(folder.filePath(id.toString() + ".pdf")); },
         pdf.size()},
    };
    for (const Case& c : cases) {
        const QUuid id = QUuid::createUuid();
        EXPECT_FALSE(load(id, c.make(id), c.size)) << c.name;
    }
}

TEST_F(CoverLoaderTest, UnusablePDFsGiveNone)
{
    testing::PDFTestDocument empty;
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"locked", testing::encryptWithQpdf(onePagePDF(), "secret", "owner")},
        {"no pages", empty.build()},
        {"zero crop box", onePagePDF(testing::PDFTestBox{100, 100, 100, 100})},
        {"not a PDF", QByteArray("plain text, not a document")},
    };
    for (const auto& [name, bytes] : cases) {
        ASSERT_FALSE(bytes.isEmpty()) << name;
        EXPECT_FALSE(DesktopCoverLoader::pdfThumbnailPNG(bytes)) << name;
    }
}

TEST(CoverDecodeTest, BoundsOrientsAndRefuses)
{
    // 4000 x 6000 comes out 427 x 640.
    const auto large = DesktopCoverLoader::decodeImage(encoded(picture({4000, 6000}), "jpeg"));
    ASSERT_TRUE(large);
    // Height is the tighter bound: 640 / 6000 x 4000 is 426.67, rounded to 427, well under 480.
    EXPECT_EQ(QImage::fromData(*large, "png").size(), QSize(427, 640));

    // EXIF orientation 6: a 200 x 100 picture shows 100 x 200.
    const auto rotated = DesktopCoverLoader::decodeImage(jpegWithOrientation6({200, 100}));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(QImage::fromData(*rotated, "png").size(), QSize(100, 200));

    // Over 12 MiB of cover data, or bytes that are no image.
    QByteArray oversized = encoded(picture({10, 10}), "png");
    // 12 MiB is 12582912 bytes, so this pads to one byte more. The padding follows a complete PNG,
    // so the length and not broken data is the reason to refuse.
    oversized.append(QByteArray(12582913 - oversized.size(), '\0'));
    EXPECT_FALSE(DesktopCoverLoader::decodeImage(oversized));
    EXPECT_FALSE(DesktopCoverLoader::decodeImage("not an image"));
    EXPECT_FALSE(DesktopCoverLoader::decodeImage({}));
}

TEST_F(CoverLoaderTest, FailuresAreRetriedAndCancelledLoadsCacheNothing)
{
    const QUuid id = QUuid::createUuid();
    const QByteArray pdf = onePagePDF();
    const QUrl url = QUrl::fromLocalFile(folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + ".pdf"));
    // Nothing has been written to this path yet. The same id, URL and size succeed at the end,
    // which they could not if this failure were remembered.
    EXPECT_FALSE(load(id, url, pdf.size()));
    write(id, ".pdf", pdf);

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(load(id, url, pdf.size(), cancelled));
    const QString key = DesktopCoverLoader::cacheKey(id, pdf.size());
    EXPECT_FALSE(runTask(loader.isCached(key)).value_or(true));

    EXPECT_TRUE(load(id, url, pdf.size()));
    EXPECT_TRUE(runTask(loader.isCached(key)).value_or(false));
}

// Quitting while a first page is drawn: the drawing is abandoned, not waited for, and the caller
// resumes with no cover. The stand-in reader says it started and then never answers; a shut-down
// that waited for it would hang this test.
TEST(CoverLoaderShutDownTest, AbandonsAFirstPageThatNeverEndsAndAnswersNoneFromThenOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString started = folder.filePath(QStringLiteral("started"));
    const QString program = folder.filePath(QStringLiteral("endless-reader"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Creating the marker file comes first, so the test can see that the reader runs; exec
        // then replaces the shell with sleep, so ending that one process leaves no child behind.
        script.write("#!/bin/sh\n: > '" + QFile::encodeName(started) + "'\nexec sleep 600\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0700), 0);
    PDFPageReaderLimits limits = DesktopCoverLoader::defaultPageReaderLimits();
    limits.program = program;
    // As long as the reader's sleep, so the page time limit cannot end the drawing before shutDown
    // does.
    limits.pageTime = std::chrono::minutes(10);
    DesktopCoverLoader loader(limits);

    const QUuid id = QUuid::createUuid();
    const QByteArray pdf = onePagePDF();
    const QString path = folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + ".pdf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
    }
    auto waiting = testing::launch(loader.loadCover(id, QUrl::fromLocalFile(path), pdf.size(), {}));
    // Shutting down before the reader has started would test a waiting load instead of a drawing
    // under way.
    ASSERT_TRUE(testing::spinUntil([&] { return QFileInfo::exists(started); }));

    loader.shutDown();
    ASSERT_TRUE(testing::spinUntil([&] { return waiting->result.has_value(); }));
    EXPECT_EQ(*waiting->result, std::nullopt);
    EXPECT_EQ(*runTask(loader.loadCover(id, QUrl::fromLocalFile(path), pdf.size(), {})), std::nullopt);
}

TEST(CoverByteCacheTest, EvictsLeastRecentByCountAndByCost)
{
    CoverByteCache byCount(2, 1000);
    byCount.insert("a", QByteArray(10, 'a'));
    byCount.insert("b", QByteArray(10, 'b'));
    ASSERT_TRUE(byCount.object("a")); // "a" is now the most recent
    byCount.insert("c", QByteArray(10, 'c'));
    EXPECT_TRUE(byCount.contains("a"));
    EXPECT_FALSE(byCount.contains("b"));
    EXPECT_TRUE(byCount.contains("c"));

    // The count limit of 80 is out of reach here, so cost decides: the third 40 would make 120
    // against 100, and dropping the oldest leaves 80.
    CoverByteCache byCost(80, 100);
    byCost.insert("a", QByteArray(40, 'a'));
    byCost.insert("b", QByteArray(40, 'b'));
    byCost.insert("c", QByteArray(40, 'c'));
    EXPECT_FALSE(byCost.contains("a"));
    EXPECT_EQ(byCost.totalCost(), 80);
    // One byte over the whole cost limit: it is refused outright, and the two smaller entries stay
    // rather than being evicted for it.
    byCost.insert("huge", QByteArray(101, 'h'));
    EXPECT_FALSE(byCost.contains("huge"));
    EXPECT_EQ(byCost.count(), 2);
    // Replacing an entry counts its new size only.
    byCost.insert("b", QByteArray(10, 'b'));
    EXPECT_EQ(byCost.totalCost(), 50);
}

TEST(SharedCoverImageTest, CoverlessBookGetsTheBrandImageAsFallback)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.localURL = QUrl::fromLocalFile("/nonexistent/book.pdf");
    document.fileSizeBytes = 10;
    const auto cover = runTask(DesktopCoverLoader::sharedCoverImage(document));
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->isFallback);
    EXPECT_FALSE(cover->image.isNull());
}

} // namespace
} // namespace lumavoce
