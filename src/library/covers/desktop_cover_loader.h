#pragma once

#include "documents/epub/epub_extractor.h"
#include "documents/managed_document.h"
#include "foundation/serial_worker.h"
#include "library/covers/cover_byte_cache.h"
#include "library/covers/cover_source.h"
#include "platform/pdf/pdf_document.h"

#include <QImage>

#include <memory>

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
// next request tries again. Cache look-ups and decoding run on the loader's serial worker, which
// has a PDF's first page drawn in a page reader process (poppler may draw a hostile page without
// end); EPUB reading runs on the extractor's own worker.
//
// Lifetime: the loader's work belongs to the application. shutDown() ends it before the GUI
// thread's event loop and objects go: the page being drawn is abandoned (its process ends), queued
// loads are dropped, both workers are joined, and every waiting caller resumes with no cover; it
// never waits on a drawing. The destructor shuts down too. Create, use and shut down on the GUI
// thread.
class DesktopCoverLoader final : public CoverSource {
public:
    static constexpr qint64 maximumFileBytes = 104857600;
    static constexpr qint64 maximumImageBytes = 12582912;
    static constexpr qsizetype cacheCountLimit = 80;
    static constexpr qint64 cacheCostLimit = 25165824;
    static constexpr int maximumPixelSize = 640;
    static constexpr QSize pdfThumbnailBox{480, 640};
    static constexpr auto brandIconResource = ":/BrandIcon.svg";

    // A first page gets this long, and this much memory, in its page reader.
    static PDFPageReaderLimits defaultPageReaderLimits();

    // `pageReader`: the limits of the page reader that draws first pages (its stop is the
    // loader's own); tests shorten them or stand in another program.
    explicit DesktopCoverLoader(PDFPageReaderLimits pageReader = defaultPageReaderLimits());
    ~DesktopCoverLoader() override;

    // The one loader every view shares, created on first use. It is shut down as the
    // application object ends at the latest; the application shuts it down earlier, before its
    // windows' waits are finished (shutDownShared).
    static DesktopCoverLoader& shared();
    // Shuts the shared loader down, if one was made.
    static void shutDownShared();

    // See the class comment; later loads answer none at once. Safe to call more than once.
    void shutDown();

    QCoro::Task<std::optional<QByteArray>> loadCover(QUuid documentID, QUrl url, qint64 expectedBytes,
                                                     CancellationToken token) override;

    // The book's cover decoded on the calling (user-interface) thread, or the brand image.
    static QCoro::Task<SharedCoverImage> sharedCoverImage(const ManagedDocument& document);

    // "<UPPER-CASE UUID>:<bytes>": a replaced file of another size never hits an old entry.
    static QString cacheKey(const QUuid& documentID, qint64 expectedBytes);
    // PNG bytes of a PDF's first page, drawn in a page reader within `pageReader`, or none.
    static std::optional<QByteArray> pdfThumbnailPNG(const QByteArray& pdfBytes,
                                                     PDFPageReaderLimits pageReader = defaultPageReaderLimits());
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
    std::optional<QByteArray> pdfCoverBytes(const QByteArray& pdf, const CancellationToken& token) const;

    // Cancelled by shutDown(): every load's token is a child of it.
    CancellationToken m_stop;
    PDFPageReaderLimits m_pageReader;
    EPUBExtractor m_extractor;
    CoverByteCache m_cache; // the worker's only
    // Declared last: they go first, while what their jobs use still exists.
    std::unique_ptr<SerialWorker> m_extractorWorker;
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace lumavoce
