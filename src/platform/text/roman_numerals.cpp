/*
 * Converts between integers and Roman numerals, with the writer as the authority on spelling.
 * Reading adds up the letters from right to left by a lenient rule, then writes the sum out again
 * and accepts the text only when the two agree.
 */
#include "platform/text/roman_numerals.h"

namespace lumavoce {

namespace {

int letterValue(QChar letter)
{
    switch (letter.unicode()) {
    case u'I':
        return 1;
    case u'V':
        return 5;
    case u'X':
        return 10;
    case u'L':
        return 50;
    case u'C':
        return 100;
    case u'D':
        return 500;
    case u'M':
        return 1000;
    default:
        return 0;
    }
}

struct Numeral {
    int value;
    const char16_t* letters;
};

// The order must stay descending, with the subtractive pairs as entries of their own: the greedy
// loop then turns 4 into "IV" before it can reach "I" four times.
constexpr Numeral canonicalTable[] = {
    {1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
    {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},    {4, u"IV"},  {1, u"I"},
};

} // namespace

std::optional<int> canonicalRomanNumeralValue(const QString& text)
{
    // The longest canonical numeral (3888) has 15 letters, all one byte in UTF-8.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    int total = 0;
    int highest = 0;
    for (qsizetype index = text.size() - 1; index >= 0; --index) {
        const int value = letterValue(text[index]);
        if (value == 0)
            return std::nullopt;
        // "XIV" runs 5, 4, 14. "IIX" also gets a sum, 8, but is refused below because 8 is written
        // "VIII".
        if (value < highest) {
            total -= value;
        } else {
            total += value;
            highest = value;
        }
    }
    if (total <= 0 || total >= 4000 || canonicalRomanNumeralText(total) != text)
        return std::nullopt;
    return total;
}

QString canonicalRomanNumeralText(int value)
{
    QString numeral;
    if (value < 1 || value > 3999)
        return numeral;
    for (const Numeral& entry : canonicalTable) {
        while (value >= entry.value) {
            numeral += QStringView(entry.letters);
            value -= entry.value;
        }
    }
    return numeral;
}

} // namespace lumavoce
