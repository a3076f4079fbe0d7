#pragma once

#include <QString>

namespace lumavoce {

// True when every user-perceived character of `text` is a number: its first scalar has a
// Unicode numeric type (digits of any script, other digits, number forms such as vulgar
// fractions and Roman-numeral symbols, numeric ideographs). An empty text is all numbers.
bool isAllNumberCharacters(const QString& text);

} // namespace lumavoce
