/*
 * Checks Roman numeral conversion in both directions, first with a table of accepted and refused
 * spellings, then with a round trip over the values 1 to 3999.
 */
#include "platform/text/roman_numerals.h"

#include <gtest/gtest.h>

using namespace lumavoce;

TEST(RomanNumerals, OnlyCanonicalUpperCaseNumeralsHaveAValue)
{
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"I", 1},
        {"IV", 4},
        {"IX", 9},
        {"XL", 40},
        {"XCIX", 99},
        {"MCMXCIV", 1994},
        {"MMMCMXCIX", 3999},
        {"MMMDCCCLXXXVIII", 3888},
        {"IIII", std::nullopt},
        {"IM", std::nullopt},
        {"VX", std::nullopt},
        {"iv", std::nullopt},
        {"MMMM", std::nullopt},
        {"", std::nullopt},
        {"IV ", std::nullopt},
        {"XIIIIIIIIIIIIIII", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalRomanNumeralValue(QString::fromUtf8(c.text)), c.value) << c.text;

    // The two functions check each other, so text that parses to another value stops the test
    // here. 0 and 4000 lie just outside the range and give empty text.
    for (int value = 1; value <= 3999; ++value)
        ASSERT_EQ(canonicalRomanNumeralValue(canonicalRomanNumeralText(value)), value);
    EXPECT_TRUE(canonicalRomanNumeralText(0).isEmpty());
    EXPECT_TRUE(canonicalRomanNumeralText(4000).isEmpty());
}
