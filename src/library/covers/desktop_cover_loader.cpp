#include "library/covers/desktop_cover_loader.h"

#include "foundation/folder_tree.h"
#include "foundation/uuid_text.h"
#include "documents/extraction/managed_file.h"
#include "platform/pdf/pdf_page_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>

#include <cmath>

namespace lumavoce {

namespace {

// Decoding a cover never needs more than this (a 640-pixel thumbnail of a 12 MiB image).
constexpr int decodeAllocationLimitMB = 256;

std::optional<QByteArray> encodePNG(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

// The file at the path itself (a link is not followed): a regular file with one name and the
// expected size.
bool hasExpectedAttributes(const QString& path, qint64 expectedBytes)
{
    const auto status = itemStatus(path);
    if (!status || !status->has_value())
        return false;
    const FileStatus& item = **status;
    return item.type == FileType::regular && item.linkCount == 1 && item.size == expectedBytes;
}

} // namespace

PDFPageReaderLimits DesktopCoverLoader::defaultPageReaderLimits()
{
    PDFPageReaderLimits limits;
    // A cover is worth a few seconds; a page that takes longer shows the placeholder.
    limits.pageTime = std::chrono::seconds(10);
    limits.memoryBytes = qint64(512) << 20;
    return limits;
}

DesktopCoverLoader::DesktopCoverLoader(PDFPageReaderLimits pageReader)
    : m_pageReader(std::move(pageReader))
    , m_cache(cacheCountLimit, cacheCostLimit)
    , m_extractorWorker(std::make_unique<SerialWorker>(QStringLiteral("cover extractor")))
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("cover loader")))
{
}

DesktopCoverLoader::~DesktopCoverLoader()
{
    shutDown();
}

namespace {

DesktopCoverLoader* sharedLoader = nullptr;

} // namespace

DesktopCoverLoader& DesktopCoverLoader::shared()
{
    static DesktopCoverLoader loader;
    if (!sharedLoader) {
        sharedLoader = &loader;
        // At the latest while the application object ends: its thread's objects, to which the
        // waiting callers are resumed, still exist then; at the process's exit they do not.
        qAddPostRoutine(&DesktopCoverLoader::shutDownShared);
    }
    return loader;
}

void DesktopCoverLoader::shutDownShared()
{
    if (sharedLoader)
        sharedLoader->shutDown();
}

void DesktopCoverLoader::shutDown()
{
    if (!m_worker)
        return;
    // The drawing under way ends with its process; the jobs still queued see the cancellation
    // and do nothing, so joining waits on no page.
    m_stop.cancel();
    m_worker.reset();
    m_extractorWorker.reset();
}

QString DesktopCoverLoader::cacheKey(const QUuid& documentID, qint64 expectedBytes)
{
    return uuidText(documentID) + QLatin1Char(':') + QString::number(expectedBytes);
}

QCoro::Task<std::optional<QByteArray>> DesktopCoverLoader::loadCover(QUuid documentID, QUrl url, qint64 expectedBytes,
                                                                     CancellationToken token)
{
    if (!m_worker || token.isCancelled())
        co_return std::nullopt;
    // Stopped by the caller or by the loader's shut-down, whichever comes first.
    const CancellationToken stop = m_stop.child();
    const CancellationRegistration forwarding = token.onCancelled([stop] { stop.cancel(); });
    // Tasks are named before co_await: g++ 12 mishandles temporaries inside co_await expressions.
    auto work = m_worker->run(
        [this, documentID, url, expectedBytes, stop] { return loadOnWorker(documentID, url, expectedBytes, stop); });
    std::optional<QByteArray> bytes = co_await work;
    if (stop.isCancelled())
        co_return std::nullopt;
    co_return bytes;
}

std::optional<QByteArray> DesktopCoverLoader::loadOnWorker(const QUuid& documentID, const QUrl& url,
                                                           qint64 expectedBytes, const CancellationToken& token)
{
    if (expectedBytes < 1 || expectedBytes > maximumFileBytes || token.isCancelled())
        return std::nullopt;
    if (!hasExpectedAttributes(url.toLocalFile(), expectedBytes))
        return std::nullopt;
    const QString key = cacheKey(documentID, expectedBytes);
    if (std::optional<QByteArray> cached = m_cache.object(key))
        return cached;

    std::optional<QByteArray> bytes;
    if (pathExtension(url).toLower() == QLatin1String("epub")) {
        bytes = epubCoverBytes(url, token);
    } else {
        // Read through one descriptor with the library's own checks, then render those bytes.
        ManagedDocument document;
        document.id = documentID;
        document.localURL = url;
        document.fileSizeBytes = expectedBytes;
        if (std::optional<QByteArray> pdf = readValidManagedFile(document))
            bytes = pdfCoverBytes(*pdf, token);
    }
    if (token.isCancelled() || !bytes)
        return std::nullopt;
    m_cache.insert(key, *bytes);
    return bytes;
}

std::optional<QByteArray> DesktopCoverLoader::epubCoverBytes(const QUrl& url, const CancellationToken& token)
{
    // The extractor has its own worker; this worker waits for it, as requests queue anyway.
    std::optional<QByteArray> cover;
    QSemaphore done;
    m_extractorWorker->post([&] {
        if (!token.isCancelled()) {
            const QString fallbackTitle = QFileInfo(url.toLocalFile()).completeBaseName();
            auto package = m_extractor.openPublicationPackage(url, fallbackTitle, token);
            if (package && !token.isCancelled()) {
                auto image = m_extractor.coverImage(*package, token);
                if (image && image->has_value())
                    cover = (*image)->data;
            }
        }
        done.release();
    });
    done.acquire();
    if (!cover || token.isCancelled())
        return std::nullopt;
    return decodeImage(*cover);
}

std::optional<QByteArray> DesktopCoverLoader::pdfCoverBytes(const QByteArray& pdf, const CancellationToken& token) const
{
    PDFPageReaderLimits limits = m_pageReader;
    limits.stop = token;
    return pdfThumbnailPNG(pdf, std::move(limits));
}

std::optional<QByteArray> DesktopCoverLoader::pdfThumbnailPNG(const QByteArray& pdfBytes,
                                                              PDFPageReaderLimits pageReader)
{
    std::optional<QImage> page = renderPDFFirstPageInReader(pdfBytes, pdfThumbnailBox, std::move(pageReader));
    if (!page)
        return std::nullopt;
    return encodePNG(*page);
}

std::optional<QByteArray> DesktopCoverLoader::decodeImage(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maximumImageBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(decodeAllocationLimitMB);
    // The header's size first: decode straight to the thumbnail's size where the format can.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    const int longer = std::max(size.width(), size.height());
    if (longer > maximumPixelSize) {
        const double scale = double(maximumPixelSize) / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return encodePNG(image);
}

QImage DesktopCoverLoader::brandIcon()
{
    QImageReader reader(QString::fromLatin1(brandIconResource));
    reader.setScaledSize(QSize(512, 512));
    return reader.read();
}

QCoro::Task<SharedCoverImage> DesktopCoverLoader::sharedCoverImage(const ManagedDocument& document)
{
    auto load = shared().loadCover(document.id, document.localURL, document.fileSizeBytes, CancellationToken());
    std::optional<QByteArray> bytes = co_await load;
    if (bytes) {
        QImage image = QImage::fromData(*bytes, "png");
        if (!image.isNull())
            co_return SharedCoverImage{std::move(image), false};
    }
    co_return SharedCoverImage{brandIcon(), true};
}

QCoro::Task<bool> DesktopCoverLoader::isCached(QString key)
{
    if (!m_worker)
        co_return false;
    auto lookUp = m_worker->run([this, key] { return m_cache.contains(key); });
    co_return co_await lookUp;
}

} // namespace lumavoce
