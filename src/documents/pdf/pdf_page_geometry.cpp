/*
 * Boils a page's glyph boxes down to bands and later rebuilds the vertical extent of a text range
 * from them. PDFPageGeometry::of decides once per page between bands and the full list of boxes,
 * and extent picks its path by whether m_boxes is empty. Both paths have to unite boxes in text
 * order with the same arithmetic, or their results could differ in the last bit.
 */
#include "documents/pdf/pdf_page_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

// Within these, a union's horizontal edges never decide whether it is empty or finite.
constexpr double ordinaryReach = 1e7;
constexpr double ordinaryGlyphWidth = 1e-6;

bool isUsable(const PDFRect& box)
{
    return !box.isEmpty() && box.isFinite();
}

bool isOrdinary(const PDFRect& box)
{
    return std::abs(box.minX()) <= ordinaryReach && std::abs(box.maxX()) <= ordinaryReach
        && std::abs(box.width) >= ordinaryGlyphWidth;
}

// Compares bit patterns: 0.0 and -0.0 differ, and a NaN equals itself when its bits are the same.
// Plain == would say the reverse in both cases.
bool sameBits(const PDFRect& a, const PDFRect& b)
{
    return std::bit_cast<quint64>(a.x) == std::bit_cast<quint64>(b.x)
        && std::bit_cast<quint64>(a.y) == std::bit_cast<quint64>(b.y)
        && std::bit_cast<quint64>(a.width) == std::bit_cast<quint64>(b.width)
        && std::bit_cast<quint64>(a.height) == std::bit_cast<quint64>(b.height);
}

} // namespace

PDFPageGeometry PDFPageGeometry::of(const PDFPage& page)
{
    return of(page.cropBox(), page.text().size(), page.characterBoxes(), page.fontRuns());
}

PDFPageGeometry PDFPageGeometry::of(const PDFRect& crop, qsizetype textLength, const std::vector<PDFRect>& boxes,
                                    const std::vector<PDFFontRun>& runs)
{
    PDFPageGeometry geometry;
    geometry.m_crop = crop;
    geometry.m_textLength = textLength;
    // The boxes count only when there is exactly one per UTF-16 unit. The upper limit is there
    // because a band stores its end as qint32.
    geometry.m_hasBoxes =
        !boxes.empty() && boxes.size() == size_t(textLength) && textLength <= std::numeric_limits<qint32>::max();
    // The runs without their fonts' names.
    geometry.m_runs.assign(runs.begin(), runs.end());
    if (!geometry.m_hasBoxes)
        return geometry;

    // Unusable boxes do not matter here, since extent skips them. One usable box outside the
    // ordinary range makes the page keep all its boxes.
    const bool ordinary =
        std::all_of(boxes.begin(), boxes.end(), [](const PDFRect& box) { return !isUsable(box) || isOrdinary(box); });
    if (!ordinary) {
        geometry.m_boxes = boxes;
        return geometry;
    }
    for (size_t index = 0; index < boxes.size(); ++index) {
        const PDFRect& box = boxes[index];
        Band band;
        band.end = qint32(index + 1);
        band.usable = isUsable(box);
        if (band.usable) {
            band.y = box.y;
            band.height = box.height;
        }
        std::vector<Band>& bands = geometry.m_bands;
        // Three characters with y 100 and height 10, one unusable character, then one more like
        // the first three give bands ending at 3, 4 and 5.
        if (!bands.empty() && bands.back().usable == band.usable
            && std::bit_cast<quint64>(bands.back().y) == std::bit_cast<quint64>(band.y)
            && std::bit_cast<quint64>(bands.back().height) == std::bit_cast<quint64>(band.height))
            bands.back().end = band.end;
        else
            bands.push_back(band);
    }
    geometry.m_bands.shrink_to_fit();
    return geometry;
}

std::optional<PDFVerticalExtent> PDFPageGeometry::extent(PDFTextRange range) const
{
    if (!m_hasBoxes)
        return std::nullopt;
    // On a text of 10 units the range at -2 with length 5 becomes 0 to 3. A negative length counts
    // as 0 and gives nothing.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, m_textLength);
    const qsizetype end =
        std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, m_textLength);
    if (end <= start)
        return std::nullopt;

    // The union as PDFSelection::bounds builds it: the first usable box, then each later one
    // united with it in text order.
    std::optional<PDFRect> united;
    if (!m_boxes.empty()) {
        for (qsizetype index = start; index < end; ++index) {
            const PDFRect& box = m_boxes[size_t(index)];
            if (isUsable(box))
                united = united ? united->united(box) : box;
        }
    } else {
        // Ends are exclusive, so with bands ending at 3, 4 and 5 a start of 3 finds the second
        // band, whose own start is then 3.
        auto band = std::upper_bound(m_bands.begin(), m_bands.end(), start,
                                     [](qsizetype offset, const Band& each) { return offset < each.end; });
        qsizetype bandStart = band == m_bands.begin() ? 0 : std::prev(band)->end;
        for (; band != m_bands.end() && bandStart < end; bandStart = band->end, ++band) {
            if (!band->usable)
                continue;
            // The horizontal edges stand in: on an ordinary page the real ones keep the union
            // non-empty and finite, and they never touch the vertical ones.
            const PDFRect box{0, band->y, 1, band->height};
            // The characters shared by range and band: 1 to 4 over a band from 0 to 3 gives 3 - 1
            // = 2.
            qsizetype count = std::min<qsizetype>(end, band->end) - std::max(start, bandStart);
            if (!united) {
                united = box;
                --count;
            }
            // Uniting the same box again changes nothing once a union stops changing.
            for (; count > 0; --count) {
                const PDFRect next = united->united(box);
                if (sameBits(next, *united))
                    break;
                united = next;
            }
        }
    }
    if (!united || united->isEmpty() || !united->isFinite())
        return std::nullopt;
    return PDFVerticalExtent{united->y, united->height};
}

} // namespace lumavoce
