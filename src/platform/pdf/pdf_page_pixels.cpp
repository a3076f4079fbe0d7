/*
 * Opens a PDF from memory with poppler and has cairo paint its first page straight into the byte
 * array that is handed back. The size is checked before that array is allocated, and the cairo
 * objects are gone before it is returned, so nothing still points into it.
 */
#include "platform/pdf/pdf_page_pixels.h"

#include <cairo.h>
#include <poppler.h>

#include <cmath>
#include <memory>

namespace lumavoce {

namespace {

template<class T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};

// Far above any box a caller asks for; what lies beyond is refused rather than allocated.
constexpr qint64 maximumPixelBytes = qint64(1) << 30;

} // namespace

std::optional<PDFPagePixels> drawPDFFirstPage(const QByteArray& bytes, QSize box)
{
    if (bytes.isEmpty() || box.isEmpty())
        return std::nullopt;
    // `g_bytes_new` copies the input, and the document holds its own reference, so ours can be
    // dropped straight after opening.
    GBytes* data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
    GError* error = nullptr;
    std::unique_ptr<PopplerDocument, GObjectUnref<PopplerDocument>> document(
        poppler_document_new_from_bytes(data, nullptr, &error));
    g_bytes_unref(data);
    if (error)
        g_error_free(error);
    // A document that needs a password does not open at all here: that is "locked".
    if (!document || poppler_document_get_n_pages(document.get()) < 1)
        return std::nullopt;
    std::unique_ptr<PopplerPage, GObjectUnref<PopplerPage>> page(poppler_document_get_page(document.get(), 0));
    if (!page)
        return std::nullopt;
    double width = 0;
    double height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    // The negated comparisons also turn away NaN, which would otherwise reach the division below.
    if (!(width > 0.5) || !(height > 0.5) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;

    // The tighter side decides: 612 x 792 points in a 300 x 300 box gives scale 0.379 and 232 x
    // 300 pixels. The floor of 1 keeps a very thin page from rounding to no pixels.
    const double scale = std::min(box.width() / width, box.height() / height);
    const QSize pixels(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width());
    // Cairo answers -1 for a width it cannot handle, which fails the first test. 16384 x 16384
    // pixels is exactly the limit and still passes.
    if (stride != pixels.width() * 4 || qint64(stride) * pixels.height() > maximumPixelBytes)
        return std::nullopt;
    PDFPagePixels drawn;
    drawn.size = pixels;
    // Opaque white: every byte at its highest.
    drawn.premultipliedARGB = QByteArray(qsizetype(stride) * pixels.height(), char(0xFF));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(drawn.premultipliedARGB.data()),
                                            CAIRO_FORMAT_ARGB32, pixels.width(), pixels.height(), stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    poppler_page_render(page.get(), cairo);
    // Cairo errors stick to the context, so one check after rendering is enough, made before the
    // context is destroyed.
    const bool rendered = cairo_status(cairo) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!rendered)
        return std::nullopt;
    return drawn;
}

} // namespace lumavoce
