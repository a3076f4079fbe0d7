#pragma once

// Page 0 of a PDF drawn to pixels with poppler and cairo alone: the page reader process that
// draws it needs no more of Qt than its core, so it starts without loading the GUI libraries.

#include <QByteArray>
#include <QSize>

#include <optional>

namespace lumavoce {

// As cairo draws them: premultiplied ARGB, one 32-bit value in the machine's order per pixel,
// rows packed (width * 4 bytes each).
struct PDFPagePixels {
    QSize size;
    QByteArray premultipliedARGB;
};

// Page 0 of the PDF in `bytes`, its crop box (with the page's rotation) scaled to fit `box`
// pixels, on white. None when the document does not open without a password, has no pages,
// or the crop box has no area.
std::optional<PDFPagePixels> drawPDFFirstPage(const QByteArray& bytes, QSize box);

} // namespace lumavoce
