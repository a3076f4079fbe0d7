#pragma once

// Geometry of PDF pages as the rest of the system sees it: page space in points, y growing
// upward (PDF user space, not relative to the crop box), rectangles by origin and size.

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace lumavoce {

struct PDFPoint {
    double x = 0;
    double y = 0;

    bool operator==(const PDFPoint&) const = default;
};

struct PDFRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static PDFRect fromEdges(double x1, double y1, double x2, double y2)
    {
        return PDFRect{x1, y1, x2 - x1, y2 - y1}.standardized();
    }

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }

    // The same rectangle with a non-negative width and height.
    PDFRect standardized() const { return {minX(), minY(), std::abs(width), std::abs(height)}; }

    // No area: a width or height of zero (or NaN).
    bool isEmpty() const { return !(std::abs(width) > 0) || !(std::abs(height) > 0); }

    // Origin and size are all finite numbers.
    bool isFinite() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    }

    // The smallest rectangle holding both (standardized).
    PDFRect united(const PDFRect& other) const
    {
        return fromEdges(std::min(minX(), other.minX()), std::min(minY(), other.minY()), std::max(maxX(), other.maxX()),
                         std::max(maxY(), other.maxY()));
    }

    bool contains(const PDFPoint& point) const
    {
        return point.x >= minX() && point.x <= maxX() && point.y >= minY() && point.y <= maxY();
    }

    bool operator==(const PDFRect&) const = default;
};

// A stretch of UTF-16 code units of a page's text.
struct PDFTextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }

    bool operator==(const PDFTextRange&) const = default;
};

} // namespace lumavoce
