#pragma once

// How much a page makes the text passes read: poppler's text device runs the page's content
// streams, every form and annotation appearance they draw (once per drawing), and steps
// through the decoded bytes of every inline image even though it draws none. A small file can
// ask for gigabytes of that (a flate bomb in a content stream, a form drawn by a form drawn by
// a form, an inline image declared 100000 pixels square), so a page is measured before poppler
// gets it. Image XObjects cost nothing: the text device never decodes them. A content stream
// (page, form or appearance) coded with an image filter cannot be measured and counts as over
// any limit.
//
// Internal to the PDF layer: qpdf types never leave it.

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>

namespace lumavoce::pdf_detail {

// The bytes the text passes would read for the page, counted up to `limit`; any larger
// amount (or one that cannot be told) answers limit + 1. Never allocates more than `limit`
// bytes of stream data at once. Throws nothing.
std::int64_t pageWorkBytes(QPDFObjectHandle page, std::int64_t limit);

} // namespace lumavoce::pdf_detail
