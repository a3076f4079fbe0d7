/*
 * Tests the step from numbered pinyin to phonemes, together with the character tests beside it.
 * Every template is converted with each of the five tones, and chosen syllables show the spellings
 * that are accepted and refused. Words are then joined from syllables, and the edges of the Han
 * ranges and some punctuation readings are probed.
 */
#include "pronunciation/languages/mandarin/mandarin_syllables.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Kind = MandarinFrontendError::Kind;

TEST(MandarinSyllables, TheTemplateTableHasEveryListedSyllableAndEachConvertsWithEveryTone)
{
    const auto& templates = mandarin::syllableTemplates();
    EXPECT_EQ(templates.size(), 426);
    const QStringList arrows{QStringLiteral("\u2192"), QStringLiteral("\u2197"), QStringLiteral("\u2193"),
                             QStringLiteral("\u2198"), QString()};
    for (auto row = templates.cbegin(); row != templates.cend(); ++row) {
        // The 0 holds the place of the tone mark. A template with none would lose its tone, and
        // one with two would show it twice.
        ASSERT_EQ(row.value().count(u'0'), 1) << row.key().toStdString();
        for (int tone = 1; tone <= 5; ++tone) {
            const auto phonemes = mandarin::pinyinToPhonemes(row.key() + QString::number(tone));
            ASSERT_TRUE(phonemes) << row.key().toStdString() << tone;
            QString expected = row.value();
            // Tones 1 to 4 put an arrow in place of the 0, and tone 5 just removes it, so de5
            // becomes tɤ.
            expected.replace(u'0', arrows[tone - 1]);
            EXPECT_EQ(*phonemes, expected);
        }
    }
}

TEST(MandarinSyllables, ConvertsSyllablesAndRefusesMalformedOnes)
{
    struct Case {
        const char16_t* syllable;
        const char16_t* phonemes; // null: invalidPinyin
    };
    // The tone digit is required and must be 1 to 5, and what stands before it must be a listed
    // syllable. That is why zhong, zhong6 and fong1 all fail. The spellings lü and lv are
    // equivalent.
    const Case cases[] = {
        {u"zhong1", u"ꭧʊ→ŋ"},
        {u"lü4", u"ly↘"},
        {u"lv4", u"ly↘"},
        {u"de5", u"tɤ"},
        {u"xue2", u"ɕɥe↗"},
        {u"chi1", u"ꭧʰɨ→"},
        {u"ju3", u"ʨy↓"},
        {u"quan2", u"ʨʰɥɛ↗n"},
        {u"er2", u"ɚ↗"},
        {u"ê1", u"ɛ→"},
        {u"hng5", u"hŋ"},
        {u"r5", nullptr},
        {u"huar1", nullptr},
        {u"zhong", nullptr},
        {u"1", nullptr},
        {u"zhong6", nullptr},
        {u"zhong0", nullptr},
        {u"", nullptr},
        {u"fong1", nullptr},
    };
    for (const Case& each : cases) {
        const QString syllable = QString::fromUtf16(each.syllable);
        const auto phonemes = mandarin::pinyinToPhonemes(syllable);
        if (each.phonemes) {
            ASSERT_TRUE(phonemes) << syllable.toStdString();
            EXPECT_EQ(*phonemes, QString::fromUtf16(each.phonemes)) << syllable.toStdString();
        } else {
            ASSERT_FALSE(phonemes) << syllable.toStdString();
            EXPECT_EQ(phonemes.error().kind, Kind::invalidPinyin);
            // The error repeats the syllable exactly as given, even when it is empty.
            EXPECT_EQ(phonemes.error().detail, syllable);
        }
    }
}

TEST(MandarinSyllables, WordPhonemesJoinSyllablesAndRefuseAnEmptyWord)
{
    EXPECT_EQ(*mandarin::wordPhonemes({"ni3", "hao3"}), QStringLiteral("ni↓xau↓"));
    EXPECT_EQ(mandarin::wordPhonemes({}).error().kind, Kind::emptyPronunciation);
    // One bad syllable fails the whole word, and the detail names that syllable and not the word.
    EXPECT_EQ(mandarin::wordPhonemes({"ni3", "x9"}).error(),
              (MandarinFrontendError{Kind::invalidPinyin, QStringLiteral("x9"), 0, 0}));
}

TEST(MandarinSyllables, HanScalarsAndPunctuationReadings)
{
    // The accepted values are the ends of the ranges plus 〇 on its own. Apart from the letter a,
    // each refused value lies one step outside an end, so a bound that is off by one fails here.
    for (const char32_t han : {U'\u3400', U'\u9FFF', U'\uF900', U'\uFAFF', U'\U00020000', U'\U000323AF', U'\u3007'})
        EXPECT_TRUE(mandarin::isHanScalar(han)) << static_cast<quint32>(han);
    for (const char32_t other : {U'\u33FF', U'\uA000', U'\uF8FF', U'\uFB00', U'\U0001FFFF', U'\U000323B0', U'a'})
        EXPECT_FALSE(mandarin::isHanScalar(other)) << static_cast<quint32>(other);
    // This reading starts with a space, which segment leaves out at the start of a text: 《你好》
    // begins directly with the quote.
    EXPECT_EQ(mandarin::punctuationReading(U'\u300A'), QStringLiteral(" \u201C"));
    EXPECT_EQ(mandarin::punctuationReading(U'\uFF0C'), QStringLiteral(", "));
    EXPECT_EQ(mandarin::punctuationReading(U'\''), QStringLiteral("'"));
    EXPECT_EQ(mandarin::punctuationReading(U'a'), std::nullopt);
    EXPECT_EQ(mandarin::punctuationReading(U' '), std::nullopt);
}

} // namespace
} // namespace lumavoce
