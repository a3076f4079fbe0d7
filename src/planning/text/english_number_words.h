#pragma once

// English number words without "and" (1999 is "one thousand nine hundred ninety-nine"), shared
// by the Roman-numeral speech and the spoken chapter ordinals so their words always agree.

#include <QString>

namespace lumavoce {

// `value` must be >= 0.
QString englishCardinalWords(qint64 value);
// "first", "twelfth", "twenty-first", "one hundredth", "two thousand first". `value` >= 0.
QString englishOrdinalWords(qint64 value);

} // namespace lumavoce
