/*
 * Spells a whole number in English by splitting off thousands, then hundreds, and looking up what
 * is left below 100 in tables. The cardinal function calls itself for the count of thousands and
 * for remainders. The ordinal one says the leading parts as cardinals and makes only the last
 * non-zero part ordinal, so both split a number in the same way. A negative value trips the
 * assert, or gives an empty string where asserts are compiled out.
 */
#include "planning/text/english_number_words.h"

#include <array>
#include <cassert>

namespace lumavoce {

namespace {

constexpr std::array<const char16_t*, 20> cardinalUnits{u"zero",    u"one",     u"two",       u"three",    u"four",
                                                        u"five",    u"six",     u"seven",     u"eight",    u"nine",
                                                        u"ten",     u"eleven",  u"twelve",    u"thirteen", u"fourteen",
                                                        u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen"};
// The first two entries only keep the index equal to the tens digit: values below 20 are answered
// earlier, so lookups use 2 to 9.
constexpr std::array<const char16_t*, 10> cardinalTens{u"",      u"",      u"twenty",  u"thirty", u"forty",
                                                       u"fifty", u"sixty", u"seventy", u"eighty", u"ninety"};
constexpr std::array<const char16_t*, 20> ordinalUnits{
    u"zeroth",     u"first",     u"second",    u"third",       u"fourth",     u"fifth",     u"sixth",
    u"seventh",    u"eighth",    u"ninth",     u"tenth",       u"eleventh",   u"twelfth",   u"thirteenth",
    u"fourteenth", u"fifteenth", u"sixteenth", u"seventeenth", u"eighteenth", u"nineteenth"};
constexpr std::array<const char16_t*, 10> ordinalTens{u"",          u"",         u"twentieth", u"thirtieth",
                                                      u"fortieth",  u"fiftieth", u"sixtieth",  u"seventieth",
                                                      u"eightieth", u"ninetieth"};

QString word(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

QString englishCardinalWords(qint64 value)
{
    assert(value >= 0);
    if (value < 0)
        return {};
    if (value < 20)
        return word(cardinalUnits[size_t(value)]);
    if (value < 100) {
        QString words = word(cardinalTens[size_t(value / 10)]);
        // A zero unit must be skipped, or 40 would become "forty-zero"; 42 gives "forty-two".
        if (value % 10 != 0)
            words += u'-' + word(cardinalUnits[size_t(value % 10)]);
        return words;
    }
    if (value < 1000) {
        QString words = word(cardinalUnits[size_t(value / 100)]) + QStringLiteral(" hundred");
        if (value % 100 != 0)
            words += u' ' + englishCardinalWords(value % 100);
        return words;
    }
    // The count of thousands can itself be a compound: 12345 splits into 12 and 345, giving
    // "twelve thousand three hundred forty-five".
    QString words = englishCardinalWords(value / 1000) + QStringLiteral(" thousand");
    if (value % 1000 != 0)
        words += u' ' + englishCardinalWords(value % 1000);
    return words;
}

QString englishOrdinalWords(qint64 value)
{
    assert(value >= 0);
    if (value < 0)
        return {};
    if (value < 20)
        return word(ordinalUnits[size_t(value)]);
    if (value < 100) {
        if (value % 10 == 0)
            return word(ordinalTens[size_t(value / 10)]);
        // Taking off the unit leaves a round ten, for which the cardinal is one bare word: 21
        // gives "twenty" and then "-first".
        return englishCardinalWords(value - value % 10) + u'-' + word(ordinalUnits[size_t(value % 10)]);
    }
    if (value < 1000) {
        QString words = word(cardinalUnits[size_t(value / 100)]) + QStringLiteral(" hundred");
        // With no remainder the suffix goes on "hundred" itself; recursing on 0 would add
        // "zeroth". 100 gives "one hundredth", 112 "one hundred twelfth".
        return value % 100 == 0 ? words + QStringLiteral("th") : words + u' ' + englishOrdinalWords(value % 100);
    }
    QString words = englishCardinalWords(value / 1000) + QStringLiteral(" thousand");
    return value % 1000 == 0 ? words + QStringLiteral("th") : words + u' ' + englishOrdinalWords(value % 1000);
}

} // namespace lumavoce
