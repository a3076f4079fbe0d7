#pragma once

#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace lumavoce {

// Page 0 of the PDF in `bytes`, its crop box (with the page's rotation) scaled to fit `box`
// pixels, on white. None when the document does not open without a password, has no pages,
// or the crop box has no area.
std::optional<QImage> renderPDFFirstPage(const QByteArray& bytes, QSize box);

// The same, drawn in a page reader process within `limits` (its time per page, its memory, its
// program): none also when the drawing takes longer or more memory than allowed, the reader
// cannot start, or `limits.stop` is cancelled, which ends the process at once. Poppler may draw a
// hostile page without end; this never waits beyond those limits. Blocking; any thread.
std::optional<QImage> renderPDFFirstPageInReader(const QByteArray& bytes, QSize box, PDFPageReaderLimits limits);

} // namespace lumavoce
