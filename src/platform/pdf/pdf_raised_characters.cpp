/*
 * Finds characters that sit above their line or are set smaller than it, from glyph boxes and font
 * runs alone. The text is cut at line breaks, and each line goes through the same steps: collect
 * the glyphs that can be judged, settle the line's size, take the median middle of the glyphs in
 * that size, then compare each glyph with both. Marked units are merged into ranges as they come,
 * which relies on lines and glyphs being visited in text order.
 */
#include "platform/pdf/pdf_raised_characters.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace lumavoce::pdf_detail {

namespace {

constexpr double raisedMiddle = 0.12;
constexpr double smallerSize = 0.85;
// Characters within this share of the line's size are set in it.
constexpr double sameSize = 0.05;
// Characters set in the line's size whose middles spread wider than this share of it lie on no
// one baseline.
constexpr double baselineSpread = 0.5;

struct Glyph {
    qsizetype unit = 0;
    double size = 0;
    double middle = 0;
};

bool isBlank(QChar unit)
{
    return unit.isSpace() || unit == u'\n';
}

// The glyphs of one line that can be judged, in text order.
std::vector<Glyph> lineGlyphs(const QString& text, const std::vector<PDFRect>& boxes,
                              const std::vector<PDFFontRun>& runs, size_t& nextRun, qsizetype start, qsizetype end)
{
    std::vector<Glyph> glyphs;
    for (qsizetype unit = start; unit < end; ++unit) {
        const QChar c = text.at(unit);
        if (c.isLowSurrogate() || isBlank(c))
            continue;
        const PDFRect& box = boxes[size_t(unit)];
        if (!box.isFinite() || !(box.height > 0))
            continue;
        double size = box.height;
        if (!runs.empty()) {
            // The cursor is shared by all lines and only moves forward, so the runs must be in
            // ascending order. A unit that falls between runs or after the last one has no known
            // size and is left out.
            while (nextRun < runs.size() && runs[nextRun].range.end() <= unit)
                ++nextRun;
            if (nextRun == runs.size() || runs[nextRun].range.location > unit)
                continue;
            size = runs[nextRun].pointSize;
        }
        if (!std::isfinite(size) || !(size > 0))
            continue;
        glyphs.push_back({unit, size, box.midY()});
    }
    return glyphs;
}

// The size most glyphs are set in (the larger of two as common).
double lineSize(const std::vector<Glyph>& glyphs)
{
    std::map<qint64, qsizetype> counts;
    // Sizes are counted in hundredths, so 9.998 and 10.001 both count as 1000 and rounding noise
    // does not split a line's main size.
    for (const Glyph& glyph : glyphs)
        ++counts[std::llround(glyph.size * 100)];
    qint64 best = 0;
    qsizetype bestCount = 0;
    for (const auto& [size, count] : counts) {
        // The map runs from small to large, so accepting an equal count lets the larger size win:
        // three glyphs at 8 and three at 12 give 12.
        if (count >= bestCount) {
            best = size;
            bestCount = count;
        }
    }
    return double(best) / 100;
}

void mark(std::vector<PDFTextRange>& ranges, const QString& text, qsizetype unit)
{
    // The low half of a surrogate pair was skipped when glyphs were collected, so its high half
    // covers both units here.
    const qsizetype length = text.at(unit).isHighSurrogate() && unit + 1 < text.size() ? 2 : 1;
    if (!ranges.empty() && ranges.back().end() == unit)
        ranges.back().length += length;
    else
        ranges.push_back({unit, length});
}

} // namespace

std::vector<PDFTextRange> raisedCharacterRanges(const QString& text, const std::vector<PDFRect>& boxes,
                                                const std::vector<PDFFontRun>& runs)
{
    std::vector<PDFTextRange> ranges;
    if (boxes.size() != size_t(text.size()))
        return ranges;
    size_t nextRun = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const std::vector<Glyph> glyphs = lineGlyphs(text, boxes, runs, nextRun, start, end);
        start = end + 1;
        if (glyphs.size() < 2)
            continue;
        const double size = lineSize(glyphs);
        std::vector<double> middles;
        for (const Glyph& glyph : glyphs) {
            if (std::abs(glyph.size - size) <= sameSize * size)
                middles.push_back(glyph.middle);
        }
        const auto [lowest, highest] = std::minmax_element(middles.begin(), middles.end());
        if (*highest - *lowest > baselineSpread * size)
            continue;
        // This reorders the middles, so the spread is checked first. With an even count the upper
        // of the two central values is taken.
        std::nth_element(middles.begin(), middles.begin() + qsizetype(middles.size() / 2), middles.end());
        const double middle = middles[middles.size() / 2];
        for (const Glyph& glyph : glyphs) {
            const double lift = (glyph.middle - middle) / size;
            // For a line of size 10 with its middle at 100, a glyph of size 10 needs a middle of
            // about 101.2, while one of size 7 is marked from 100 upwards.
            if (lift >= raisedMiddle || (glyph.size <= smallerSize * size && lift >= 0))
                mark(ranges, text, glyph.unit);
        }
    }
    return ranges;
}

} // namespace lumavoce::pdf_detail
