#pragma once

// A stretch of UTF-16 code units, the unit every position and length of the document model
// counts (exactly as QString indexes). Ranges on a page are relative to its canonical text.

#include <QHashFunctions>
#include <QtGlobal>

namespace lumavoce {

struct SourceRange {
    qint64 location = 0;
    qint64 length = 0;

    // One past the last unit. Only meaningful for a range that keeps its invariant
    // (non-negative fields whose sum fits in 64 bits).
    qint64 end() const { return location + length; }

    // location >= 0, length >= 0 and location + length representable.
    bool isValid() const;

    // Whether the range lies within a text of `textLength` units (it may end at the end).
    bool fitsWithin(qint64 textLength) const;

    bool operator==(const SourceRange&) const = default;
};

size_t qHash(const SourceRange& range, size_t seed = 0) noexcept;

} // namespace lumavoce
