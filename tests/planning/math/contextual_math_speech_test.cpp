/*
 * Checks how signs of maths inside ordinary text become spoken words. mathSpeechReplacements takes
 * a text and a language code and gives a list of edits, each a range in the original text and the
 * words to say there; text outside the ranges stays as it is. Tables of examples pin exact edits,
 * others pin the texts that must give no edit, and a test over random texts checks what must hold
 * for any list of edits. The last test covers the vocabulary behind the words: how a language is
 * chosen from document metadata, which words each language has and how single letters are named.
 */
#include "planning/math/contextual_math_speech.h"
#include "planning/math/math_vocabulary.h"

#include "platform/text/graphemes.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumavoce {
namespace {

using ContextualMathSpeech::mathSpeechReplacements;
using Replacements = QList<MathSpeechReplacement>;

// Ranges are location and length in the unedited text, so earlier edits never shift later ones: in
// "x² + 1 = y" the equals sign is expected at 7, although "²" at 1 has already grown into a longer
// word.
TEST(ContextualMathSpeechTest, EnglishExamples)
{
    struct Case {
        QString text;
        // The complete list in order, so a surplus edit fails as surely as a missing one. An empty
        // list means the text must be left alone.
        Replacements expected;
    };
    // An edit brings only the spaces the text lacks. In "3 - 2" the sign has its own, so the word
    // is bare "minus"; the "²" touching x needs one in front, and the "−" touching 5 needs one
    // behind. A caret's edit swallows its exponent: in "x^-2" it covers three units from 1 and
    // speaks "minus 2" itself. Without spaces, "3-2", "1/2" and "3x4" are too ambiguous to be
    // edited.
    const Case cases[] = {
        {QStringLiteral("x\u00B2 + 1 = y"), {{{1, 1}, u" squared"_qs}, {{3, 1}, u"plus"_qs}, {{7, 1}, u"equals"_qs}}},
        {u"3 - 2"_qs, {{{2, 1}, u"minus"_qs}}},
        {u"3-2"_qs, {}},
        {u"1 / 2"_qs, {{{2, 1}, u"divided by"_qs}}},
        {u"1/2"_qs, {}},
        {QStringLiteral("\u22125"), {{{0, 1}, u"minus "_qs}}},
        {u"-5"_qs, {}},
        {u"+5"_qs, {}},
        {QStringLiteral("\u00B15"), {{{0, 1}, u"plus or minus "_qs}}},
        {u"(2 + 3)"_qs, {{{0, 1}, u"open parenthesis "_qs}, {{3, 1}, u"plus"_qs}, {{6, 1}, u" close parenthesis"_qs}}},
        {u"x^2"_qs, {{{1, 2}, u" to the power of 2"_qs}}},
        {u"x^-2"_qs, {{{1, 3}, u" to the power of minus 2"_qs}}},
        {QStringLiteral("\u221A2"), {{{0, 1}, u"square root of "_qs}}},
        {u"3 x 4"_qs, {{{2, 1}, u"multiplied by"_qs}}},
        {u"3x4"_qs, {}},
        {u"2x + 1"_qs, {}},
        {QStringLiteral("2\u03C0"), {}},
        {QStringLiteral("\u03C0 r"), {{{0, 1}, u"pi"_qs}}},
        {QStringLiteral("\u03C0r"), {}},
        {QStringLiteral("2\u00B2\u00B3"), {}},
        {u"x^(2+3)"_qs, {}},
        {u"x^ab"_qs, {}},
        {u"x^"_qs, {}},
        {u"a != b"_qs, {{{2, 2}, u"does not equal"_qs}}},
        {u"a <= b"_qs, {{{2, 2}, u"is less than or equal to"_qs}}},
        {QStringLiteral("1 \u2264 n \u2264 \u221E"),
         {{{2, 1}, u"is less than or equal to"_qs},
          {{6, 1}, u"is less than or equal to"_qs},
          {{8, 1}, u"infinity"_qs}}},
        // Adjacent edits share one space between them.
        {QStringLiteral("(\u221A2)"),
         {{{0, 1}, u"open parenthesis "_qs}, {{1, 1}, u"square root of "_qs}, {{3, 1}, u" close parenthesis"_qs}}},
        // Prose around it is untouched; plain numbers and words are no maths.
        {u"We know that a = b here."_qs, {{{15, 1}, u"equals"_qs}}},
        {u"In 1999 there were 3 cats."_qs, {}},
    };
    // The text is added to the failure message because the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(mathSpeechReplacements(c.text, u"en"_qs), c.expected) << c.text.toStdString();
}

// Each sign that alone makes a stretch maths, with white space or a parenthesis around it (text
// without any of them is passed over before it is tokenised).
TEST(ContextualMathSpeechTest, EverySignalAlone)
{
    // A sign forgotten by the early check would make its text come back without edits, however
    // well the later steps know it. That is why each sign needs a row in which no other sign could
    // let the text through.
    const QString texts[] = {
        u"a + b"_qs,
        u"2 * 3"_qs,
        u"a = b"_qs,
        u"a < b"_qs,
        u"a > b"_qs,
        u"x^2"_qs,
        QStringLiteral("\u00B1a"),
        QStringLiteral("y\u00B2"),
        QStringLiteral("y\u00B3"),
        QStringLiteral("2 \u00D7 3"),
        QStringLiteral("6 \u00F7 2"),
        QStringLiteral("(\u03C0)"),
        QStringLiteral("\u2212a"),
        QStringLiteral("\u221Aa"),
        QStringLiteral("(\u221E)"),
        QStringLiteral("a \u2248 b"),
        QStringLiteral("a \u2260 b"),
        QStringLiteral("a \u2264 b"),
        QStringLiteral("a \u2265 b"),
        u"a != b"_qs,
        u"6 - 2"_qs,
        u"6 / 2"_qs,
        u"6 x 2"_qs,
        u"6 X 2"_qs,
    };
    // Only the presence of an edit is tested here, as the exact words are pinned elsewhere. The
    // words around it show that the sign is also found in the middle of prose.
    for (const QString& text : texts)
        EXPECT_FALSE(mathSpeechReplacements(u"So "_qs + text + u" here."_qs, u"en"_qs).isEmpty()) << text.toStdString();
}

// Languages differ in more than their words: some put the exponent inside the phrase, and some
// also rename the letters.
TEST(ContextualMathSpeechTest, OtherLanguages)
{
    // The exponent stands between two parts of the phrase, so one edit over "^2" must carry the
    // particle, the digit and the ending together.
    EXPECT_EQ(mathSpeechReplacements(u"x^2"_qs, u"ja"_qs), (Replacements{{{1, 2}, QStringLiteral("\u306E2\u4E57")}}));
    // A superscript is spoken with the numeral as a word, whereas the caret form above keeps the
    // digit.
    EXPECT_EQ(mathSpeechReplacements(QStringLiteral("x\u00B2"), u"ja"_qs),
              (Replacements{{{1, 1}, QStringLiteral("\u306E\u4E8C\u4E57")}}));
    // The letter x gets no edit in Chinese, unlike in the Hindi and Ukrainian cases below.
    EXPECT_EQ(mathSpeechReplacements(u"x^2 + 1"_qs, u"zh"_qs),
              (Replacements{{{1, 2}, QStringLiteral("\u76842\u6B21\u65B9")}, {{4, 1}, QStringLiteral("\u52A0")}}));
    // Variables are edited too, since Latin letters get a spoken name in Hindi. The spaces of the
    // text remain between the three edits.
    EXPECT_EQ(mathSpeechReplacements(u"x + y"_qs, u"hi"_qs),
              (Replacements{{{0, 1}, QStringLiteral("\u090F\u0915\u094D\u0938")},
                            {{2, 1}, QStringLiteral("\u091C\u092E\u093E")},
                            {{4, 1}, QStringLiteral("\u0935\u093E\u0908")}}));
    // The edit of "a" ends at 1, where the edit of "^x" begins, so no space of the text is left
    // between them and the first must end with its own. The exponent's letter is named inside the
    // power phrase rather than by an edit of its own.
    EXPECT_EQ(
        mathSpeechReplacements(u"a^x = 1"_qs, u"uk"_qs),
        (Replacements{{{0, 1}, QStringLiteral("\u0430 ")},
                      {{1, 2}, QStringLiteral("\u0443 \u0441\u0442\u0435\u043F\u0435\u043D\u0456 \u0456\u043A\u0441")},
                      {{4, 1}, QStringLiteral("\u0434\u043E\u0440\u0456\u0432\u043D\u044E\u0454")}}));
    // A language without a vocabulary gives no edits instead of falling back to English words.
    EXPECT_TRUE(mathSpeechReplacements(u"1 + 2"_qs, u"ko"_qs).isEmpty());
    // A malformed code is treated the same way and does not fail.
    EXPECT_TRUE(mathSpeechReplacements(u"1 + 2"_qs, u"x_bad"_qs).isEmpty());
}

// Signs that belong to something other than maths must stay as written, because a wrong edit would
// spoil an address, a path or a date.
TEST(ContextualMathSpeechTest, Guards)
{
    // Every row holds a sign that could be read as maths elsewhere. In the row that opens with two
    // backticks and has only a single one later, the code span is not closed, and even the
    // relation after it is left alone.
    const QString guarded[] = {
        u"see http://a.b/c?x=1+2 now"_qs,
        u"www.a+b.com"_qs,
        u"mail a+b@c.de"_qs,
        u"C++ = fun"_qs,
        u"run ./a+b now"_qs,
        u"on 1/2/2020 and"_qs,
        u"on 2020-01-02 and"_qs,
        u"open notes.txt"_qs,
        u"km/h"_qs,
        u"and/or"_qs,
        u"`a = b` and"_qs,
        u"``a = b` c = d"_qs,
        u"C:\\a+b"_qs,
    };
    for (const QString& text : guarded)
        EXPECT_TRUE(mathSpeechReplacements(text, u"en"_qs).isEmpty()) << text.toStdString();

    // An unspaced relation is read when it is complete in itself. The text has no spaces to offer,
    // so both edits bring one on each side.
    EXPECT_EQ(mathSpeechReplacements(u"y=x/2"_qs, u"en"_qs),
              (Replacements{{{1, 1}, u" equals "_qs}, {{3, 1}, u" divided by "_qs}}));
    // The full stop ending the sentence does not count against the relation.
    EXPECT_TRUE(ContextualMathSpeech::isSelfContainedRelation(u"y=x/2."_qs));
    // A slash between letters is not enough: without a relation sign this is a unit, not a
    // formula.
    EXPECT_FALSE(ContextualMathSpeech::isSelfContainedRelation(u"km/h"_qs));
    // A closed code span protects only itself.
    EXPECT_EQ(mathSpeechReplacements(u"`a = b` c = d"_qs, u"en"_qs), (Replacements{{{10, 1}, u"equals"_qs}}));
}

// Each limit is tested on both sides where it has an exact edge, so moving one by a single step
// shows up here.
TEST(ContextualMathSpeechTest, Limits)
{
    // Wraps the sum in that many pairs of parentheses: nested(2) is "((1 + 2))".
    const auto nested = [](int levels) { return QString(levels, u'(') + u"1 + 2"_qs + QString(levels, u')'); };
    // Eight opening and eight closing parentheses and the plus make 17 edits.
    EXPECT_EQ(mathSpeechReplacements(nested(8), u"en"_qs).size(), 17);
    // One level more drops the whole expression, including the sum inside, rather than just the
    // outermost pair.
    EXPECT_TRUE(mathSpeechReplacements(nested(9), u"en"_qs).isEmpty());

    // Five units are left free for "1 + 2", so the text ends exactly at the maximum.
    QString longest(ContextualMathSpeech::maximumTextLength - 5, u' ');
    longest += u"1 + 2"_qs;
    // Pins the limit itself at 2 to the power of 20; a change of the constant has to be made here
    // too.
    ASSERT_EQ(longest.size(), 1048576);
    // The maximum is inclusive: a text of just that length is still read, and its plus is found at
    // the very end.
    EXPECT_EQ(mathSpeechReplacements(longest, u"en"_qs).size(), 1);
    // A single space more is enough for the text to be passed over.
    EXPECT_TRUE(mathSpeechReplacements(longest + u' ', u"en"_qs).isEmpty());

    // The window: a chain of 300 additions is too long to be one expression.
    QString chain = u"1"_qs;
    for (int i = 0; i < 150; ++i)
        chain += u" + 1"_qs;
    // The chain is given up as a whole; no leading part of it is read.
    EXPECT_TRUE(mathSpeechReplacements(chain, u"en"_qs).isEmpty());
    EXPECT_TRUE(mathSpeechReplacements(u""_qs, u"en"_qs).isEmpty());
}

// Whoever applies the edits can walk the text once from left to right only if these rules hold,
// whatever odd mixture the text is.
TEST(ContextualMathSpeechTest, ResultsAreOrderedDisjointAndWholeCharacters)
{
    // The mixture aims at awkward neighbours: a combining accent that joins the character before
    // it, a character made of two UTF-16 units, backticks that may stay unclosed, and line breaks.
    // A piece listed twice is drawn more often.
    const QString pieces[] = {u"x"_qs,
                              u"y"_qs,
                              u"2"_qs,
                              u"3.5"_qs,
                              u" "_qs,
                              u" "_qs,
                              u"+"_qs,
                              u"-"_qs,
                              QStringLiteral("\u2212"),
                              u"="_qs,
                              u"("_qs,
                              u")"_qs,
                              u"^"_qs,
                              QStringLiteral("\u00B2"),
                              QStringLiteral("\u221A"),
                              QStringLiteral("\u03C0"),
                              QStringLiteral("\u0301"),
                              QStringLiteral("\U0001F319"),
                              u"word"_qs,
                              u"/"_qs,
                              u"\n"_qs,
                              u"`"_qs,
                              u"."_qs,
                              QStringLiteral("\u00E9"),
                              u"x"_qs,
                              u" "_qs};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // The upper bound is exclusive, so a text has 1 to 29 pieces.
        const int length = int(random.bounded(1, 30));
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        // Hindi adds edits for letters and Japanese has endings after the exponent, so the three
        // languages produce differently shaped lists.
        for (const QString& language : {u"en"_qs, u"ja"_qs, u"hi"_qs}) {
            const Replacements replacements = mathSpeechReplacements(text, language);
            // The end of the previous edit. The next may start right there, as touching edits are
            // allowed, but not before it.
            qint64 cursor = 0;
            for (const MathSpeechReplacement& replacement : replacements) {
                ASSERT_GE(replacement.range.location, cursor) << text.toStdString();
                ASSERT_GE(replacement.range.length, 1);
                ASSERT_LE(replacement.range.end(), text.size());
                // An edit of "x" alone in "x" plus a combining accent would leave the accent to
                // attach itself to the spoken words.
                ASSERT_TRUE(isOnComposedCharacterBoundaries(
                    text, {qsizetype(replacement.range.location), qsizetype(replacement.range.length)}))
                    << text.toStdString();
                // Words made of spaces alone would silently remove the sign from what is spoken.
                ASSERT_FALSE(replacement.text.trimmed().isEmpty());
                cursor = replacement.range.end();
            }
        }
    }
}

TEST(MathVocabularyTest, LanguagesAndLetters)
{
    // No metadata at all means English, which is different from metadata that names no usable
    // language: that gives no code below.
    EXPECT_EQ(mathLanguageCode(std::nullopt), u"en"_qs);
    const auto metadata = [](const QStringList& tags) { return DocumentLanguageMetadata::fromRawTags(tags); };
    // Region and script are dropped, because the vocabularies are chosen by the language alone.
    EXPECT_EQ(mathLanguageCode(metadata({u"de-DE"_qs})), u"de"_qs);
    EXPECT_EQ(mathLanguageCode(metadata({u"en-GB"_qs})), u"en"_qs);
    EXPECT_EQ(mathLanguageCode(metadata({u"zh-Hans"_qs})), u"zh"_qs);
    // With two languages there is no telling which one a formula belongs to, so neither is chosen.
    EXPECT_EQ(mathLanguageCode(metadata({u"de"_qs, u"fr"_qs})), std::nullopt);
    EXPECT_EQ(mathLanguageCode(metadata({u"und"_qs})), std::nullopt);
    EXPECT_EQ(mathLanguageCode(metadata({u"ko"_qs})), std::nullopt);
    // An underscore is not accepted as the separator of a language tag.
    EXPECT_EQ(mathLanguageCode(metadata({u"en_US"_qs})), std::nullopt);

    for (const QString& tag : {u"en"_qs, u"nl"_qs, u"fr"_qs, u"de"_qs, u"it"_qs, u"pt"_qs, u"es"_qs, u"uk"_qs, u"hi"_qs,
                               u"ja"_qs, u"zh"_qs}) {
        const auto vocabulary = mathVocabulary(tag);
        ASSERT_TRUE(vocabulary) << tag.toStdString();
        // Together with the check of the keys below, this catches a word missing in one language
        // as well as one added to it alone.
        EXPECT_EQ(vocabulary->size(), 22);
        for (const QString& key : mathVocabularyKeys())
            EXPECT_TRUE(vocabulary->contains(key)) << key.toStdString();
        // Only these two put words after the exponent. In the others the entry is empty, so the
        // phrase ends with the exponent.
        const bool suffix = tag == u"ja" || tag == u"zh";
        EXPECT_EQ(vocabulary->value(u"powerSuffix"_qs).isEmpty(), !suffix) << tag.toStdString();
    }
    EXPECT_EQ(mathVocabulary(u"EN"_qs)->value(u"times"_qs), u"multiplied by"_qs);
    // Two missing vocabularies would also compare equal; the next check shows that there is one.
    EXPECT_EQ(mathVocabulary(u"pt-PT"_qs), mathVocabulary(u"pt-BR"_qs));
    EXPECT_EQ(mathVocabulary(u"pt-BR"_qs)->value(u"plus"_qs), u"mais"_qs);
    EXPECT_EQ(mathVocabulary(u"en--us"_qs), std::nullopt);

    EXPECT_EQ(spokenVariableName(u"x"_qs, u"hi"_qs), QStringLiteral("\u090F\u0915\u094D\u0938"));
    // Two letters are read as a product of variables, their names joined by a space.
    EXPECT_EQ(spokenVariableName(u"xy"_qs, u"uk"_qs),
              QStringLiteral("\u0456\u043A\u0441 \u0456\u0433\u0440\u0435\u043A"));
    EXPECT_EQ(spokenVariableName(u"ab"_qs, u"uk"_qs), QStringLiteral("\u0430 \u0431\u0435"));
    // Three letters, a letter outside the basic Latin ones, a digit and an empty text have no
    // spoken name.
    for (const QString& letters : {u"xyz"_qs, QStringLiteral("\u00E9"), u"1"_qs, u""_qs})
        EXPECT_EQ(spokenVariableName(letters, u"uk"_qs), std::nullopt);
    // English speaks the letter as it is written, so there is nothing to replace.
    EXPECT_EQ(spokenVariableName(u"x"_qs, u"en"_qs), std::nullopt);
}

} // namespace
} // namespace lumavoce
