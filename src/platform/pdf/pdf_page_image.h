#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace lumavoce {

// Page 0 of the PDF in `bytes`, its crop box (with the page's rotation) scaled to fit `box`
// pixels, on white. None when the document does not open without a password, has no pages,
// or the crop box has no area.
std::optional<QImage> renderPDFFirstPage(const QByteArray& bytes, QSize box);

} // namespace lumavoce
