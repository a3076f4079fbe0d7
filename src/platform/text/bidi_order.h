#pragma once

// Reading order of text laid out on a line (the Unicode bidirectional algorithm, through ICU).

#include <QString>

#include <vector>

namespace lumavoce {

// Strong right-to-left characters: bidi class R (Hebrew, ...) or AL (Arabic, Persian, ...).
bool isStrongRightToLeft(char32_t scalar);
// Strong left-to-right characters: bidi class L.
bool isStrongLeftToRight(char32_t scalar);
// Explicit bidi formatting characters (embeddings, overrides, isolates, their ends) and the
// implicit marks (LRM, RLM, ALM).
bool isBidiControl(char32_t scalar);

// The logical order of a line given in visual order, left to right: for each UTF-16 unit of the
// logical text, the index in `visual` of the unit it is (a permutation of 0 ... size - 1). The
// inverse of the regular algorithm: reordering the result for display gives `visual` back.
// `rightToLeft` is the line's paragraph direction. Identity when ICU refuses the text.
std::vector<qsizetype> logicalOrderOfVisualLine(const QString& visual, bool rightToLeft);

} // namespace lumavoce
