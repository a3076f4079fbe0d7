/*
 * Checks text helpers that work on UTF-16 strings: equivalence and normal forms, whitespace,
 * control characters, character properties, composed character boundaries, case mapping, percent
 * decoding, spelled-out numbers and insensitive search. Positions count UTF-16 units and a range
 * is a location with a length, so a supplementary character takes up two. Two tests compare the
 * helpers with ICU called directly on the same text; the others hold inputs against fixed answers.
 * The tests do not depend on each other and share just two constant spellings of one accented
 * letter.
 */
#include "platform/text/case_mapping.h"
#include "platform/text/control_characters.h"
#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"
#include "platform/text/number_spellout.h"
#include "platform/text/percent_decoding.h"
#include "platform/text/text_search.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumavoce {
namespace {

// The same letter as one unit, U+00E9, and as two, e followed by the combining acute accent
// U+0301. The strings differ unit by unit, so a helper that calls them equal must have compared
// them by canonical equivalence.
const QString composedE = QStringLiteral("\u00E9");
const QString decomposedE = QStringLiteral("e\u0301");

TEST(TextServicesTest, CanonicalEquivalenceAndForms)
{
    EXPECT_NE(composedE.size(), decomposedE.size());
    EXPECT_TRUE(isCanonicallyEquivalent(composedE, decomposedE));
    EXPECT_TRUE(isCanonicallyEquivalent(u"caf"_qs + composedE, u"caf"_qs + decomposedE));
    EXPECT_FALSE(isCanonicallyEquivalent(composedE, u"e"_qs));
    EXPECT_EQ(compareCanonically(composedE, decomposedE), 0);
    // Code point order: a supplementary scalar sorts after U+FFFD although its units are lower.
    EXPECT_GT(compareCanonically(QStringLiteral("\U0001F319"), QStringLiteral("\uFFFD")), 0);

    EXPECT_EQ(canonicalComposition(decomposedE), composedE);
    EXPECT_EQ(canonicalDecomposition(composedE), decomposedE);
    EXPECT_TRUE(isCanonicallyComposed(composedE));
    EXPECT_FALSE(isCanonicallyComposed(decomposedE));
    // Compatibility forms: superscript two, the fi ligature, full-width A.
    EXPECT_EQ(compatibilityComposition(QStringLiteral("x\u00B2 \uFB01 \uFF21")), u"x2 fi A"_qs);
    // Compatibility decomposition includes the canonical one, so U+00C5 comes apart into A and
    // U+030A although it is not a compatibility character.
    EXPECT_EQ(compatibilityDecomposition(QStringLiteral("\u00C5")), QStringLiteral("A\u030A"));
}

TEST(TextServicesTest, WhitespaceSetTrimAndCollapse)
{
    // Z, tab, U+000A to U+000D and U+0085 are whitespace; ZWSP (Cf) and U+001F are not.
    for (char32_t scalar :
         {0x20, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0xA0, 0x1680, 0x2003, 0x2028, 0x2029, 0x202F, 0x3000})
        EXPECT_TRUE(isWhitespace(scalar)) << std::hex << uint32_t(scalar);
    for (char32_t scalar : {0x200B, 0x1F, 0xAD, 0x41, 0x1F319, 0xFEFF})
        EXPECT_FALSE(isWhitespace(scalar)) << std::hex << uint32_t(scalar);
    // 0xD83C is the first half of the pair for U+1F319. The unit check sees it without its partner
    // and must still say no.
    EXPECT_FALSE(isWhitespaceUnit(0xD83C));

    struct Case {
        QString text;
        QString trimmed;
        bool blank;
    };
    const Case cases[] = {
        {u""_qs, u""_qs, true},
        {QStringLiteral(" \t\u2028\u0085\u3000"), u""_qs, true},
        {QStringLiteral("\u200B"), QStringLiteral("\u200B"), false},
        {QStringLiteral("\r\n a b\u00A0"), u"a b"_qs, false},
        {QStringLiteral(" \U0001F319 "), QStringLiteral("\U0001F319"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmedText(c.text), c.trimmed);
        EXPECT_EQ(isBlank(c.text), c.blank);
    }
    // A range of nothing but whitespace shrinks to an empty range at its end, here 2 + 3 = 5, not
    // at its start. In the next line the space between a and b stays, because trimming works on
    // the two ends.
    EXPECT_EQ(trimmedRange(u"ab   "_qs, {2, 3}), (TextRange{5, 0}));
    EXPECT_EQ(trimmedRange(u" a b "_qs, {0, 5}), (TextRange{1, 3}));

    // Collapsing does three things at once: it drops the outer whitespace, turns each inner run,
    // the no-break space included, into one plain space, and composes e + accent into U+00E9.
    EXPECT_EQ(collapsedText(QStringLiteral("  caf") + decomposedE + QStringLiteral("\n\t au\u00A0lait  ")),
              QStringLiteral("caf\u00E9 au lait"));
    // Neither the doubled separator nor the trailing space produces an empty piece.
    EXPECT_EQ(splitAtWhitespace(QStringLiteral("a\u2029\u2029b ")), (QStringList{u"a"_qs, u"b"_qs}));
}

TEST(TextServicesTest, ControlCharacters)
{
    // The two flags differ for characters that are both controls and whitespace, such as tab, CR,
    // LF, U+0085 and U+000B: they set the first and not the second. Format characters such as
    // U+200D and U+00AD count as controls here. U+00A0 and U+2028 are whitespace without being
    // controls, so they set neither.
    struct Case {
        QString text;
        bool anyControl;
        bool nonWhitespaceControl;
    };
    const Case cases[] = {
        {u""_qs, false, false},
        {u"plain text"_qs, false, false},
        {QStringLiteral("a\tb\r\nc\u0085d\u000B"), true, false},
        {QStringLiteral("bell\u0007"), true, true},
        {QStringLiteral("zero\u200Dwidth"), true, true},
        {QStringLiteral("soft\u00ADhyphen"), true, true},
        {QStringLiteral("\u001F"), true, true},
        {QStringLiteral("nbsp\u00A0\u2028"), false, false},
        {QStringLiteral("\U0001F319"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsControlCharacter(c.text), c.anyControl) << c.text.toStdString();
        EXPECT_EQ(containsNonWhitespaceControlCharacter(c.text), c.nonWhitespaceControl) << c.text.toStdString();
    }
}

TEST(TextServicesTest, ScalarProperties)
{
    EXPECT_EQ(generalCategory(0x200D), GeneralCategory::format);
    EXPECT_EQ(generalCategory(0x0301), GeneralCategory::nonspacingMark);
    EXPECT_EQ(generalCategory(0x2028), GeneralCategory::lineSeparator);
    // The last code point is a noncharacter; it still gets an answer, as unassigned.
    EXPECT_EQ(generalCategory(0x10FFFF), GeneralCategory::unassigned);
    EXPECT_TRUE(isLetterOrMark(0x0301));
    EXPECT_TRUE(isLetterOrMark(0x4E00));
    EXPECT_FALSE(isLetterOrMark(u'1'));
    EXPECT_TRUE(isAlphabetic(0x2167)); // Roman numeral eight: Nl but Alphabetic
    EXPECT_FALSE(isLetter(0x2167));
    EXPECT_TRUE(hasNumericType(0x2167));
    EXPECT_EQ(numericValue(0x2167), 8.0);
    EXPECT_TRUE(hasNumericType(0x4E09)); // CJK three
    EXPECT_TRUE(hasNumericType(0x00BD));
    EXPECT_FALSE(hasNumericType(u'a'));
    // The answer for a character without a number is NaN, which compares unequal even to itself,
    // so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(numericValue(u'a')));
    EXPECT_TRUE(hasWhiteSpaceProperty(0x3000));
    EXPECT_FALSE(hasWhiteSpaceProperty(0x200B));
    EXPECT_EQ(scriptCode(u'a'), u"Latn"_qs);
    EXPECT_EQ(scriptCode(0x3042), u"Hira"_qs);
    EXPECT_EQ(scriptCode(0x4E00), u"Hani"_qs);
    // Digits are shared between scripts, so they report the code for common characters and not
    // Latin.
    EXPECT_EQ(scriptCode(u'1'), u"Zyyy"_qs);

    const QString moon = QStringLiteral("\U0001F319");
    EXPECT_EQ(moon.size(), 2);
    // Reading at the first unit joins the pair into one scalar. Its utf16Length of 2 is the step
    // that leads to the next scalar; a step of 1 would land on the low half, as the following line
    // shows.
    EXPECT_EQ(scalarAt(moon, 0), char32_t(0x1F319));
    EXPECT_EQ(scalarAt(moon, 1), char32_t(0xDF19)); // a lone low surrogate stands for itself
    EXPECT_EQ(utf16Length(scalarAt(moon, 0)), 2);
}

TEST(TextServicesTest, ComposedCharacterRanges)
{
    const QString text = u"xe"_qs + QStringLiteral("\u0301\U0001F319") + u"y"_qs; // x e ◌́ 🌙(2) y
    struct Case {
        TextRange in;
        TextRange widened;
    };
    // The units are x at 0, e at 1, the accent at 2, the moon at 3 and 4, and y at 5, with the end
    // at 6. So {4, 1} grows to {3, 2} to take in the whole pair, and {5, 9} is cut to {5, 1}.
    const Case cases[] = {
        {{2, 0}, {1, 2}},                   // empty range inside e + accent
        {{2, 1}, {1, 2}},                   // the accent alone
        {{1, 1}, {1, 2}},                   // the base alone
        {{4, 1}, {3, 2}},                   // half a surrogate pair
        {{1, 0}, {1, 0}},                   // empty on a boundary
        {{0, 6}, {0, 6}}, {{5, 9}, {5, 1}}, // clamped to the text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composedCharacterRange(text, c.in), c.widened) << c.in.location << "," << c.in.length;
        // A range lies on boundaries exactly when widening leaves it as it was. {5, 9} starts on a
        // boundary but runs past the end, so it was clamped and the answer is no.
        EXPECT_EQ(isOnComposedCharacterBoundaries(text, c.in), c.in == c.widened && c.in.end() <= text.size());
    }
    EXPECT_EQ(composedCharacterAt(text, 2), (TextRange{1, 2}));
    EXPECT_EQ(composedCharacterCount(text), 4);
    // Both ends of the text are listed, so there is one more boundary than there are characters:
    // five for four.
    EXPECT_EQ(composedCharacterBoundaries(text), (std::vector<qsizetype>{0, 1, 3, 5, 6}));
    // A flag and a ZWJ emoji sequence are single characters.
    EXPECT_EQ(composedCharacterCount(QStringLiteral("\U0001F1EB\U0001F1F7\U0001F469\u200D\U0001F4BB")), 2);
    EXPECT_EQ(composedCharacterCount(u""_qs), 0);
}

// The boundaries come partly from shortcuts for ASCII: on random mixes of ASCII (CR LF among
// it), combining marks, surrogate pairs, joiners and flags they match ICU's own iterator.
TEST(TextServicesTest, ComposedCharactersMatchIcuOnMixedTexts)
{
    // The pieces are chosen to interact when drawn side by side: CR and LF join, a mark attaches
    // to what precedes it, two regional indicators make a flag, and U+1100 with U+1161 forms one
    // Hangul syllable. The last piece is a lone high surrogate, so ill-formed text is covered too.
    const QString pieces[] = {u"a"_qs,
                              u" "_qs,
                              u"\r"_qs,
                              u"\n"_qs,
                              u"\t"_qs,
                              u"~"_qs,
                              QStringLiteral("\u0301"),
                              QStringLiteral("\u00E9"),
                              QStringLiteral("\u200D"),
                              QStringLiteral("\U0001F319"),
                              QStringLiteral("\U0001F1EB"),
                              QStringLiteral("\u1100"),
                              QStringLiteral("\u1161"),
                              QStringLiteral("\u0915\u094D"),
                              QString(QChar(0xD800))};
    // The fixed seed draws the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(5);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> icuBreaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The loop below dereferences the iterator, so the test must stop here if ICU could not create
    // it.
    ASSERT_TRUE(U_SUCCESS(status));
    for (int round = 0; round < 400; ++round) {
        QString text;
        // Lengths run from 0 to 11 pieces. For an empty text ICU yields the single boundary 0,
        // which makes the expected count 1 - 1 = 0.
        const int length = int(random.bounded(12));
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        // This constructor aliases the units of text without copying them, so text must stay
        // unchanged while ICU reads it. The iterator outlives both strings and is given the new
        // text at the start of each round, before it is used again.
        const icu::UnicodeString icuText(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icuBreaks->setText(icuText);
        std::vector<qsizetype> expected;
        for (int32_t at = icuBreaks->first(); at != icu::BreakIterator::DONE; at = icuBreaks->next())
            expected.push_back(at);
        SCOPED_TRACE(text.toStdU16String().size());
        EXPECT_EQ(composedCharacterBoundaries(text), expected);
        EXPECT_EQ(composedCharacterCount(text), qsizetype(expected.size()) - 1);
        // The loop includes the position after the last unit, which counts as a boundary.
        for (qsizetype at = 0; at <= text.size(); ++at)
            EXPECT_EQ(isComposedCharacterBoundary(text, at),
                      std::find(expected.begin(), expected.end(), at) != expected.end());
    }
}

// ASCII is lowered without ICU where the locale cannot matter: the result is ICU's in every
// locale, the Turkish and Lithuanian capital I included.
TEST(TextServicesTest, LowercasedAsciiMatchesIcu)
{
    const QString texts[] = {u""_qs,
                             u"plain words"_qs,
                             u"Mixed Case I and i"_qs,
                             u"IIIi\r\n\t~"_qs,
                             u"ALL CAPS 123"_qs,
                             QStringLiteral("Caf\u00C9 I")};
    for (const QString& locale : {QString(), u"en"_qs, u"tr"_qs, u"az"_qs, u"lt"_qs, u"de-DE"_qs}) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale =
            locale.isEmpty() ? icu::Locale::getRoot() : icu::Locale::forLanguageTag(locale.toStdString(), status);
        ASSERT_TRUE(U_SUCCESS(status));
        for (const QString& text : texts) {
            // Unlike the aliasing constructor in the test above, this one copies the units. That
            // matters because toLower changes the string in place and the same texts are used
            // again for the next locale.
            icu::UnicodeString expected(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
            expected.toLower(icuLocale);
            // The ICU buffer need not end in a null, so the length is passed along with it.
            EXPECT_EQ(lowercased(text, locale),
                      QString(reinterpret_cast<const QChar*>(expected.getBuffer()), expected.length()))
                << text.toStdString() << " in " << locale.toStdString();
        }
    }
}

TEST(TextServicesTest, CaseMappingAndFolding)
{
    EXPECT_EQ(lowercased(QStringLiteral("\u0130stanbul")), QStringLiteral("i\u0307stanbul"));
    EXPECT_EQ(lowercased(QStringLiteral("\u0130I"), u"tr"_qs), QStringLiteral("i\u0131"));
    EXPECT_EQ(uppercased(QStringLiteral("stra\u00DFe")), u"STRASSE"_qs);
    EXPECT_EQ(capitalized(u"hello wORLD"_qs), u"Hello World"_qs);
    EXPECT_EQ(caseFolded(QStringLiteral("Stra\u00DFe")), u"strasse"_qs);
    EXPECT_EQ(removingDiacritics(QStringLiteral("na\u00EFve Cr\u00E8me")), u"naive Creme"_qs);
    // The folded form is meant for comparing, so both sides are folded here. The next line shows
    // that the slash and the dot pass through unchanged.
    EXPECT_EQ(caseAndDiacriticFolded(QStringLiteral("\u00C9T\u00C9")), caseAndDiacriticFolded(u"ete"_qs));
    EXPECT_EQ(caseAndDiacriticFolded(u"Chapter/A.xhtml"_qs), u"chapter/a.xhtml"_qs);
    EXPECT_EQ(widthFolded(QStringLiteral("\uFF21\uFF11\uFF76")), QStringLiteral("A1\u30AB"));
    EXPECT_EQ(widthFolded(QStringLiteral("x\u00B2")), QStringLiteral("x\u00B2")); // not a width form
    EXPECT_EQ(transliteratedToLatin(u"plain"_qs), u"plain"_qs);
    const auto greek = transliteratedToLatin(QStringLiteral("\u03B1\u03B2\u03B3"));
    // The transliteration may yield no value, so it is checked before it is dereferenced.
    ASSERT_TRUE(greek);
    EXPECT_EQ(*greek, u"abg"_qs);
}

TEST(TextServicesTest, PercentDecoding)
{
    // A single bad escape refuses the whole text, and the decoded bytes must be valid UTF-8: C3 A9
    // gives U+00E9, while C3 alone lacks its second byte. Hex digits may be in either case, a plus
    // sign stays a plus, and characters that were not escaped are kept even outside ASCII.
    struct Case {
        QString text;
        std::optional<QString> decoded;
    };
    const Case cases[] = {
        {u"plain"_qs, u"plain"_qs},
        {u"a%20b"_qs, u"a b"_qs},
        {u"caf%C3%A9"_qs, QStringLiteral("caf\u00E9")},
        {u"%e2%80%94"_qs, QStringLiteral("\u2014")},
        {u"a+b"_qs, u"a+b"_qs},
        {u"%"_qs, std::nullopt},
        {u"%2"_qs, std::nullopt},
        {u"%zz"_qs, std::nullopt},
        {u"%C3"_qs, std::nullopt},       // cut sequence
        {u"%C0%AF"_qs, std::nullopt},    // overlong
        {u"%ED%A0%80"_qs, std::nullopt}, // encoded surrogate
        {u"%FF"_qs, std::nullopt},
        {QStringLiteral("\u00E9%41"), QStringLiteral("\u00E9A")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentDecoded(c.text), c.decoded) << c.text.toStdString();
}

TEST(TextServicesTest, NumberSpellOut)
{
    // Locale names are taken with an underscore, as here, or with a hyphen, as in pt-BR further
    // down.
    const auto english = NumberSpeller::make(u"en_US"_qs);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->cardinal(101), u"one hundred one"_qs);
    EXPECT_EQ(english->cardinal(-21), u"minus twenty-one"_qs);
    EXPECT_EQ(english->cardinalWithFraction(3.14), u"three point one four"_qs);
    EXPECT_EQ(english->cardinalWithFraction(2.0), u"two"_qs);
    EXPECT_EQ(english->cardinalWithFraction(std::nan("")), std::nullopt);
    // Trailing zeros of the fraction are not spoken, so 12.50 reads like 12.5. Exponents are
    // refused in the next line.
    EXPECT_EQ(english->cardinalOfDecimalText(u"12.50"_qs), u"twelve point five"_qs);
    EXPECT_EQ(english->cardinalOfDecimalText(u"1e5"_qs), std::nullopt);
    EXPECT_EQ(english->cardinalOfDecimalText(u"-7"_qs), u"minus seven"_qs);
    // 0.125 is exact in binary, so two digits are a true tie, and it goes up to 0.13 and not to
    // the even 0.12.
    EXPECT_EQ(english->cardinalWithFraction(0.125, 2), u"zero point one three"_qs);
    // Decimal texts are spelled from their own digits, with no floating-point rounding.
    const struct {
        // A row without words is a text that must be refused; digits are needed on both sides of
        // the point. The sign has to survive a whole part of zero, as in -0.5, where the number 0
        // alone could not carry it.
        QString decimal;
        std::optional<QString> words;
    } decimals[] = {
        {u"3.14"_qs, u"three point one four"_qs},
        {u"-0.5"_qs, u"minus zero point five"_qs},
        {u"-2.05"_qs, u"minus two point zero five"_qs},
        {u"7.000"_qs, u"seven"_qs},
        {u"0.1"_qs, u"zero point one"_qs},
        {u"1234567890123.456789"_qs, *english->cardinal(1234567890123) + u" point four five six seven eight nine"_qs},
        {u"0.12345678901234567890123"_qs,
         u"zero point one two three four five six seven eight nine zero one two three four five six seven eight "
         "nine zero one two three"_qs},
        {u"99999999999999999999.5"_qs, std::nullopt}, // a whole part beyond 64 bits
        {u"1."_qs, std::nullopt},
        {u".5"_qs, std::nullopt},
    };
    for (const auto& c : decimals)
        EXPECT_EQ(english->cardinalOfDecimalText(c.decimal), c.words) << c.decimal.toStdString();
    EXPECT_EQ(english->ordinal(21), u"twenty-first"_qs);
    // The rule set is chosen by name, and the year rules read 1999 as two pairs of digits. An
    // unknown name gives no value and does not fall back to the ordinary cardinal.
    EXPECT_EQ(english->spellOut(1999, u"%spellout-numbering-year"_qs), u"nineteen ninety-nine"_qs);
    EXPECT_EQ(english->spellOut(1, u"%no-such-rules"_qs), std::nullopt);

    const auto french = NumberSpeller::make(u"fr"_qs);
    ASSERT_TRUE(french);
    EXPECT_EQ(french->cardinal(80), u"quatre-vingts"_qs);
    EXPECT_EQ(french->ordinal(21), u"vingt-et-uni\u00E8me"_qs);
    EXPECT_EQ(french->decimalSeparator(), u","_qs);
    EXPECT_EQ(english->decimalSeparator(), u"."_qs);
    EXPECT_TRUE(NumberSpeller::make(u"pt-BR"_qs));
    // A locale without spelling rules of its own gives no speller, so numbers are not silently
    // read out in another language.
    EXPECT_EQ(NumberSpeller::make(u"xx"_qs), std::nullopt);
    EXPECT_EQ(NumberSpeller::make(u"tlh"_qs), std::nullopt);
}

TEST(TextServicesTest, InsensitiveFind)
{
    // Hits are reported in units of this text, not of its folded form. The three words start at 3,
    // 14 and 20; the second takes five units because its accent is separate. A search starting at
    // 4 skips the first word, and one starting at 15 is already inside the second, so it finds the
    // full-width word at 20.
    const QString text = QStringLiteral("Le Caf\u00E9 et le cafe\u0301 \uFF23\uFF21\uFF26\uFF25");
    EXPECT_EQ(findInsensitive(text, u"cafe"_qs), (TextRange{3, 4}));
    EXPECT_EQ(findInsensitive(text, u"CAFE"_qs, 4), (TextRange{14, 5})); // whole e + accent
    EXPECT_EQ(findInsensitive(text, u"cafe"_qs, 15), (TextRange{20, 4}));
    EXPECT_EQ(findInsensitive(text, u"caf"_qs + decomposedE, 0), (TextRange{3, 4}));
    EXPECT_EQ(findInsensitive(text, u"thé"_qs), std::nullopt);
    // An empty search text finds nothing, so it cannot match at every position.
    EXPECT_EQ(findInsensitive(text, u""_qs), std::nullopt);
    // A hit that would end inside a character is not a hit.
    EXPECT_EQ(findInsensitive(QStringLiteral("e\u0301"), u"e"_qs), (TextRange{0, 2}));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

// The callback starts other walks over a second text while the outer walk is still under way. If
// the walks shared one iterator or text, the nested calls would move the outer one; the expected
// ranges {0, 1}, {1, 2} and {3, 1} show that it carries on where it was.
TEST(TextServicesTest, NestedCharacterWalksKeepTheirTexts)
{
    const QString outer = QStringLiteral("ae\u0301b");
    const QString inner = QStringLiteral("\U0001F319x");
    std::vector<TextRange> seen;
    forEachComposedCharacter(outer, [&](TextRange character) {
        seen.push_back(character);
        EXPECT_EQ(composedCharacterCount(inner), 2);
        EXPECT_EQ(composedCharacterAt(inner, 1), (TextRange{0, 2}));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 1}}));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST(TextServicesTest, SuccessiveInsensitiveHits)
{
    // Each sharp s folds to two letters but takes one unit here, so the same search text gives
    // hits of six, seven and six units. They start at 0, 8 and 20.
    const QString text = QStringLiteral("Stra\u00DFe, STRASSE und stra\u00DFe; \u0130stanbul");
    const InsensitiveSearchText search(text);
    std::vector<TextRange> hits;
    // Each search resumes at the end of the previous hit, so hits do not overlap, and the loop
    // ends when find returns no value.
    for (auto hit = search.find(u"strasse"_qs); hit; hit = search.find(u"strasse"_qs, hit->end()))
        hits.push_back(*hit);
    EXPECT_EQ(hits, (std::vector<TextRange>{{0, 6}, {8, 7}, {20, 6}}));
    // Under Turkish rules the dotted capital I folds to a plain i.
    EXPECT_EQ(InsensitiveSearchText(text, u"tr"_qs).find(u"istanbul"_qs), (TextRange{28, 8}));
}

} // namespace
} // namespace lumavoce
