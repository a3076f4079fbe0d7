/*
 * Runs one table of numbers through cardinal, ordinal and year in both the en_US and en_GB
 * locales. Rows with words are compared exactly; rows without are held to a looser rule, and a few
 * checks on single words follow the table.
 */
#include "pronunciation/english/lexicon/english_num2word.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Ordinals come back empty for zero, negatives, fractions and 9223372036854775808, which is one
// more than a qint64 holds; 21.00 passes because its fraction is zero. Years from 1000 to 9999 are
// read in pairs: 1905 splits into 19 and 05, giving "nineteen oh five", and a negative one gains
// "BC".
TEST(EnglishNum2Word, SpellsOrdinalsAndYearsInBothLocales)
{
    const struct {
        const char* kind;
        const char* number;
        // nullptr leaves the exact wording open, while "" demands an empty result.
        const char* words;
    } cases[] = {
        {"cardinal", "21", "twenty-one"},
        {"cardinal", "2.5", "two point five"},
        {"cardinal", "-3", "minus three"},
        {"cardinal", "123456789012345678", nullptr},
        {"ordinal", "0", ""},
        {"ordinal", "-3", ""},
        {"ordinal", "2.5", ""},
        {"ordinal", "9223372036854775808", ""},
        {"ordinal", "3", "third"},
        {"ordinal", "12", "twelfth"},
        {"ordinal", "15", "fifteenth"},
        {"ordinal", "20", "twentieth"},
        {"ordinal", "40", "fortieth"},
        {"ordinal", "99", "ninety-ninth"},
        {"ordinal", "101", nullptr},
        {"ordinal", "1000000", "one millionth"},
        {"ordinal", "21.00", "twenty-first"},
        {"year", "999", nullptr},
        {"year", "1000", "ten hundred"},
        {"year", "1905", "nineteen oh five"},
        {"year", "1910", "nineteen ten"},
        {"year", "1984", "nineteen eighty-four"},
        {"year", "2000", "twenty hundred"},
        {"year", "2024", "twenty twenty-four"},
        {"year", "9999", "ninety-nine ninety-nine"},
        {"year", "10000", nullptr},
        {"year", "-999", nullptr},
        {"year", "-1000", "ten hundred BC"},
        {"year", "-1200", "twelve hundred BC"},
        {"year", "1984.5", nullptr},
    };
    for (const char* locale : {"en_US", "en_GB"}) {
        const EnglishNum2Word speller{QString::fromLatin1(locale)};
        for (const auto& c : cases) {
            const QString number = QString::fromLatin1(c.number);
            const QString kind = QString::fromLatin1(c.kind);
            // A kind that is neither "cardinal" nor "ordinal" is taken as a year, so a misspelt
            // kind would be tested as one.
            const QString words = kind == QLatin1String("cardinal") ? speller.cardinal(number)
                : kind == QLatin1String("ordinal")                  ? speller.ordinal(number)
                                                                    : speller.year(number);
            if (c.words) {
                EXPECT_EQ(words, QString::fromUtf8(c.words)) << locale << " " << c.kind << " " << c.number;
            } else if (kind == QLatin1String("year")) {
                // Outside the paired reading a year is read as its cardinal.
                EXPECT_EQ(words, speller.cardinal(number)) << locale << " " << c.number;
                EXPECT_FALSE(words.isEmpty());
            } else {
                EXPECT_FALSE(words.isEmpty()) << locale << " " << c.kind << " " << c.number;
            }
        }
        // The last word of the cardinal becomes the ordinal word.
        EXPECT_TRUE(speller.ordinal(QStringLiteral("101")).endsWith(QLatin1String("first")));
        // 18 digits are spelled exactly, down to the last one.
        EXPECT_TRUE(speller.cardinal(QStringLiteral("123456789012345678")).endsWith(QLatin1String("seventy-eight")));
        // -999 is outside the paired range and falls back to the cardinal, hence "minus" and not
        // "BC".
        EXPECT_TRUE(speller.year(QStringLiteral("-999")).startsWith(QLatin1String("minus")));
    }
}

} // namespace
} // namespace lumavoce
