#pragma once

#include "documents/epub/epub_extractor.h"
#include "documents/managed_document.h"
#include "foundation/serial_worker.h"
#include "library/covers/cover_byte_cache.h"
#include "library/covers/cover_source.h"

#include <QImage>

namespace lumavoce {

// A cover for the now-playing information: the book's cover, or the application's brand image
// (`isFallback`) when the book has none. The brand image may itself be null.
struct SharedCoverImage {
    QImage image;
    bool isFallback = true;
};

// Turns a managed PDF or EPUB copy into a small PNG (a PDF's first page within 480 by 640
// points, an EPUB's cover image with its longer side at most 640 pixels, never enlarged) and
// keeps the encoded bytes in memory, keyed by book and size. Failures are never cached, so the
// next request tries again. Cache look-ups, PDF rendering and decoding run on the loader's
// serial worker; EPUB reading on the extractor's own worker.
class DesktopCoverLoader final : public CoverSource {
public:
    static constexpr qint64 maximumFileBytes = 104857600;
    static constexpr qint64 maximumImageBytes = 12582912;
    static constexpr qsizetype cacheCountLimit = 80;
    static constexpr qint64 cacheCostLimit = 25165824;
    static constexpr int maximumPixelSize = 640;
    static constexpr QSize pdfThumbnailBox{480, 640};
    static constexpr auto brandIconResource = ":/BrandIcon.svg";

    DesktopCoverLoader();
    ~DesktopCoverLoader() override;

    // The one loader every view shares, created on first use and kept until the process ends.
    static DesktopCoverLoader& shared();

    QCoro::Task<std::optional<QByteArray>> loadCover(QUuid documentID, QUrl url, qint64 expectedBytes,
                                                     CancellationToken token) override;

    // The book's cover decoded on the calling (user-interface) thread, or the brand image.
    static QCoro::Task<SharedCoverImage> sharedCoverImage(const ManagedDocument& document);

    // "<UPPER-CASE UUID>:<bytes>": a replaced file of another size never hits an old entry.
    static QString cacheKey(const QUuid& documentID, qint64 expectedBytes);
    // PNG bytes of a PDF's first page, or none.
    static std::optional<QByteArray> pdfThumbnailPNG(const QByteArray& pdfBytes);
    // A PNG thumbnail of encoded image bytes (orientation applied, longer side at most 640
    // pixels, never enlarged), or none.
    static std::optional<QByteArray> decodeImage(const QByteArray& bytes);
    // The brand image; null when the resource is missing or cannot be read.
    static QImage brandIcon();

    // For tests: whether bytes are cached under the key (asks the worker).
    QCoro::Task<bool> isCached(QString key);

private:
    std::optional<QByteArray> loadOnWorker(const QUuid& documentID, const QUrl& url, qint64 expectedBytes,
                                           const CancellationToken& token);
    std::optional<QByteArray> epubCoverBytes(const QUrl& url, const CancellationToken& token);

    SerialWorker m_worker;
    SerialWorker m_extractorWorker;
    EPUBExtractor m_extractor;
    CoverByteCache m_cache; // the worker's only
};

} // namespace lumavoce
