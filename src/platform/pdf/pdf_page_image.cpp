/*
 * Turns page 0 of a PDF into an opaque QImage, drawn either in this process or by a spawned
 * reader; both routes end in the same pixel conversion.
 */
#include "platform/pdf/pdf_page_image.h"

#include "platform/pdf/pdf_page_pixels.h"
#include "platform/pdf/pdf_page_reader_process.h"

namespace lumavoce {

namespace {

// Cairo's premultiplied pixels as the opaque image callers take.
QImage imageOf(const PDFPagePixels& pixels)
{
    // This QImage borrows the pixel buffer without copying it; the conversion to another format
    // below makes the copy that may outlive `pixels`.
    const QImage drawn(reinterpret_cast<const uchar*>(pixels.premultipliedARGB.constData()), pixels.size.width(),
                       pixels.size.height(), qsizetype(pixels.size.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    return drawn.convertToFormat(QImage::Format_RGB32);
}

} // namespace

std::optional<QImage> renderPDFFirstPage(const QByteArray& bytes, QSize box)
{
    const std::optional<PDFPagePixels> drawn = drawPDFFirstPage(bytes, box);
    if (!drawn)
        return std::nullopt;
    return imageOf(*drawn);
}

std::optional<QImage> renderPDFFirstPageInReader(const QByteArray& bytes, QSize box, PDFPageReaderLimits limits)
{
    if (bytes.isEmpty() || box.isEmpty() || limits.stop.isCancelled())
        return std::nullopt;
    const FileDescriptor document = pdf_detail::sealedMemoryFile(bytes);
    if (document.get() < 0)
        return std::nullopt;
    // The reader keeps just the descriptor's number, so `document` is declared first and closes
    // after the reader is gone.
    pdf_detail::PageReaderProcess reader(document.get(), std::move(limits));
    Result<PDFPagePixels, PDFPageFailure> drawn = reader.drawFirstPage(box);
    if (!drawn)
        return std::nullopt;
    return imageOf(*drawn);
}

} // namespace lumavoce
