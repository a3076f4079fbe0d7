/*
 * Checks the English rules that turn titles and Roman numerals into words, along with the number
 * words those numerals need. Each test compares exact results from a table, with ranges counted in
 * the source text. Many rows expect nothing, since most of the risk lies in reading a plain letter
 * or initial as a number.
 */
#include "planning/text/contextual_honorific_speech.h"
#include "planning/text/contextual_roman_speech.h"
#include "planning/text/english_number_words.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(EnglishSpeechRulesTest, NumberWords)
{
    // Hundreds are joined without "and", and tens and units with a hyphen. Thousand is the largest
    // scale word: for 1000000 the count of thousands is itself 1000, hence "one thousand
    // thousand".
    const std::pair<qint64, const char*> cardinals[] = {{0, "zero"},
                                                        {13, "thirteen"},
                                                        {40, "forty"},
                                                        {99, "ninety-nine"},
                                                        {101, "one hundred one"},
                                                        {1999, "one thousand nine hundred ninety-nine"},
                                                        {2000, "two thousand"},
                                                        {3888, "three thousand eight hundred eighty-eight"},
                                                        {1000000, "one thousand thousand"}};
    for (const auto& [value, words] : cardinals)
        EXPECT_EQ(englishCardinalWords(value), QString::fromUtf8(words)) << value;
    // Only the last word takes the ordinal form: 21 keeps "twenty", and 2001 keeps "two thousand".
    // A round number changes its scale word, as in "one hundredth".
    const std::pair<qint64, const char*> ordinals[] = {{0, "zeroth"},
                                                       {1, "first"},
                                                       {12, "twelfth"},
                                                       {20, "twentieth"},
                                                       {21, "twenty-first"},
                                                       {100, "one hundredth"},
                                                       {101, "one hundred first"},
                                                       {1000, "one thousandth"},
                                                       {2001, "two thousand first"},
                                                       {3999, "three thousand nine hundred ninety-ninth"}};
    for (const auto& [value, words] : ordinals)
        EXPECT_EQ(englishOrdinalWords(value), QString::fromUtf8(words)) << value;
}

TEST(EnglishSpeechRulesTest, Honorifics)
{
    using ContextualHonorificSpeech::Replacement;
    // Checked first, because without a pattern the rows below would fail for a reason they do not
    // show.
    ASSERT_TRUE(ContextualHonorificSpeech::honorificPattern().has_value());
    struct Case {
        QString text;
        QList<Replacement> expected;
    };
    // The first range is the title to replace, the second the title with its name, which must not
    // be split. In the row with "Brown-Smith" the title is {4, 3} and the context {4, 16}, across
    // the line break and the hyphen. The title may have any case, but it needs its full stop,
    // white space after it and a capital to start the name, with no letter or full stop directly
    // before it.
    const Case cases[] = {
        {u"Mr. Smith"_qs, {{{0, 3}, {0, 9}, u"Mister"_qs}}},
        {u"MRS. Jones"_qs, {{{0, 4}, {0, 10}, u"Missus"_qs}}},
        {u"mR. Smith"_qs, {{{0, 3}, {0, 9}, u"Mister"_qs}}},
        {u"mS. Smith"_qs, {{{0, 3}, {0, 9}, u"Miz"_qs}}},
        {QStringLiteral("Ms. O\u2019Neil came"), {{{0, 3}, {0, 10}, u"Miz"_qs}}},
        {u"Ask Mr.\n\tBrown-Smith and Mrs. Lee."_qs,
         {{{4, 3}, {4, 16}, u"Mister"_qs}, {{25, 4}, {25, 8}, u"Missus"_qs}}},
        {u"Mr. smith"_qs, {}},
        {u"Mr.Smith"_qs, {}},
        {u"ab.Mr. Smith"_qs, {}},
        {u"xMr. Smith"_qs, {}},
        {u"Mr Smith"_qs, {}},
        {u"Mr. S2"_qs, {{{0, 3}, {0, 5}, u"Mister"_qs}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextualHonorificSpeech::honorificReplacements(c.text), c.expected) << c.text.toStdString();
}

TEST(EnglishSpeechRulesTest, RomanNumeralsInContext)
{
    struct Case {
        QString text;
        QList<ContextualRomanSpeechReplacement> expected;
    };
    // A keyword such as "Chapter" gives a plain number and a ruler's name gives "the" with an
    // ordinal. Keyword and numeral must be capitalised, the spelling must be regular (IIII is
    // refused), and an unlisted name such as "Smith" gives nothing. In the row with three
    // numerals, "the fifth" at 14 comes from the name pass yet stands between two keyword results,
    // so the list must be in text order.
    const Case cases[] = {
        {u"Chapter IV"_qs, {{{8, 2}, u"four"_qs}}},
        {u"chapter iv"_qs, {}},
        {u"Chapter IIII"_qs, {}},
        {u"Part MMMCMXCIX"_qs, {{{5, 9}, u"three thousand nine hundred ninety-nine"_qs}}},
        {u"Chapter I"_qs, {{{8, 1}, u"one"_qs}}},
        {u"chapter I"_qs, {}},
        {u"World War II ended"_qs, {{{10, 2}, u"two"_qs}}},
        {u"Henry VIII and Louis XIV"_qs, {{{6, 4}, u"the eighth"_qs}, {{21, 3}, u"the fourteenth"_qs}}},
        {u"Henry I"_qs, {{{6, 1}, u"the first"_qs}}},
        {u"Smith II"_qs, {}},
        {u"SCENE\u00A0III"_qs, {{{6, 3}, u"three"_qs}}},
        {u"Chapter IVa"_qs, {}},
        // Both passes would take "Henry"'s numeral only once; the keyword pass comes first.
        {u"Act II, Henry V, Chapter X"_qs, {{{4, 2}, u"two"_qs}, {{14, 1}, u"the fifth"_qs}, {{25, 1}, u"ten"_qs}}},
        // A lone C, D, L or M is a letter: lettered appendices and parts, middle initials.
        {u"Richard M. Stallman"_qs, {}},
        {u"John C. Calhoun"_qs, {}},
        {u"Appendix C lists them"_qs, {}},
        {u"Part C Core"_qs, {}},
        {u"Chapter M"_qs, {}},
        {u"Part D and Part L"_qs, {}},
        {u"Chapter XL"_qs, {{{8, 2}, u"forty"_qs}}},
        {u"Chapter MM"_qs, {{{8, 2}, u"two thousand"_qs}}},
        // After a regnal name, a one-letter numeral with a full stop before a capital is an initial.
        {u"William I. Thomas"_qs, {}},
        {u"John V. Smith"_qs, {}},
        {u"Henry VIII. The king"_qs, {{{6, 4}, u"the eighth"_qs}}},
        {u"Henry V."_qs, {{{6, 1}, u"the fifth"_qs}}},
        {u"World War I. Then peace"_qs, {{{10, 1}, u"one"_qs}}},
    };
    // Compares whole lists, so an extra replacement fails as surely as a missing one.
    for (const Case& c : cases)
        EXPECT_EQ(contextualRomanReplacements(c.text), c.expected) << c.text.toStdString();

    // The single lookup answers only for the exact range of a numeral. {8, 1} covers just the "I"
    // of "IV" and must not be read as one.
    EXPECT_EQ(contextualRomanReplacement(u"Chapter IV"_qs, {8, 2}),
              (ContextualRomanSpeechReplacement{{8, 2}, u"four"_qs}));
    EXPECT_EQ(contextualRomanReplacement(u"Chapter IV"_qs, {8, 1}), std::nullopt);
}

} // namespace
} // namespace lumavoce
