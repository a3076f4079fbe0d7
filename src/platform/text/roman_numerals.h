#pragma once

// Canonical upper-case Roman numerals from 1 to 3999. A low-level text rule so that document
// extraction (chapter ordinals) and the reading planner (numeral speech) share one answer.

#include <QString>

#include <optional>

namespace lumavoce {

// The value of a canonical numeral ("IV" is 4, "MMMDCCCLXXXVIII" 3888); absent for anything
// else: non-canonical forms ("IIII", "IM"), lower case, other letters, the empty text.
std::optional<int> canonicalRomanNumeralValue(const QString& text);
// The canonical numeral of 1...3999; the empty text outside that range.
QString canonicalRomanNumeralText(int value);

} // namespace lumavoce
