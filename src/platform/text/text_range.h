#pragma once

// A stretch of a QString in UTF-16 code units, the unit every text service here counts in.

#include <QtGlobal>

namespace lumavoce {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool isEmpty() const { return length == 0; }
    bool contains(qsizetype index) const { return index >= location && index < end(); }
    bool operator==(const TextRange&) const = default;
};

} // namespace lumavoce
