#pragma once

// What the reader's presentation takes from the layout of one PDF page, taken from the page as
// its page reader gave it so that nothing needs to read the page again: its crop box, the
// vertical extent of the glyphs of any stretch of its text, and the size, weight, slant and
// colour of its font runs.
//
// An extent is what PDFSelection::bounds gives over the stretch, vertical edges only, to the
// last bit: the union is rebuilt from bands (runs of characters whose glyph boxes share their
// vertical edges) with the very operations that union applies character by character. The
// horizontal edges are not kept: on a page whose glyph boxes lie well inside ordinary
// coordinates (within 10^7 points of the origin, each at least 10^-6 point wide) they can
// neither empty a union nor make it infinite. A page outside those keeps every glyph box.

#include "platform/pdf/pdf_document.h"

#include <optional>
#include <vector>

namespace lumavoce {

// The vertical edges of a rectangle of page space, as PDFRect holds them (origin and height).
struct PDFVerticalExtent {
    double y = 0;
    double height = 0;

    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }

    bool operator==(const PDFVerticalExtent&) const = default;
};

class PDFPageGeometry {
public:
    PDFPageGeometry() = default;
    // From a page as PDFPage gives it (its text, glyph boxes, runs and crop box).
    static PDFPageGeometry of(const PDFPage& page);
    // The same from the parts: `boxes` holds one box per UTF-16 unit of a text of
    // `textLength` units, or nothing when the page's layout did not line up with its text.
    static PDFPageGeometry of(const PDFRect& crop, qsizetype textLength, const std::vector<PDFRect>& boxes,
                              const std::vector<PDFFontRun>& runs);

    const PDFRect& cropBox() const { return m_crop; }
    qsizetype textLength() const { return m_textLength; }
    const std::vector<PDFRunStyle>& runs() const { return m_runs; }

    // The vertical edges of the union of the glyph boxes that have an area and are finite, over
    // the range clipped to the text; nothing when the page has no boxes, the clipped range is
    // empty, or the union has no area or is not finite.
    std::optional<PDFVerticalExtent> extent(PDFTextRange range) const;

    // Whether the page keeps every glyph box (its coordinates are not ordinary).
    bool keepsEveryBox() const { return !m_boxes.empty(); }

    bool operator==(const PDFPageGeometry&) const = default;

private:
    struct Band {
        // The end of the band's characters (UTF-16 units); a band starts where the one before ends.
        qint32 end = 0;
        bool usable = false;
        // The vertical edges of each of its boxes; both 0 when they are not usable.
        double y = 0;
        double height = 0;

        bool operator==(const Band&) const = default;
    };

    PDFRect m_crop;
    qsizetype m_textLength = 0;
    bool m_hasBoxes = false;
    std::vector<Band> m_bands;
    std::vector<PDFRect> m_boxes;
    std::vector<PDFRunStyle> m_runs;
};

} // namespace lumavoce
