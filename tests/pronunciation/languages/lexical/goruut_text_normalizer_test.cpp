/*
 * Checks how raw text becomes word and punctuation tokens for a locale, and how a number is
 * spelled out in that locale's words. The small helpers build the expected token lists, and each
 * table row gives either the exact list or a refusal. Text that cannot be read in full is refused
 * as a whole, with no partial result. The number test calls the spelling step directly, while the
 * tokenizer test reaches numbers through whole texts.
 */
#include "pronunciation/languages/lexical/goruut_text_normalizer.h"

#include <gtest/gtest.h>

namespace lumavoce::testing {
namespace {

using Token = GoruutToken;

// The text is decoded as UTF-8 because the cases hold accented and Devanagari letters.
Token w(const char* text)
{
    return Token::word(QString::fromUtf8(text));
}

Token p(const char* text)
{
    return Token::punctuation(QString::fromUtf8(text));
}

// Spells out a number's expected tokens: "menos cinco" gives two word tokens. Each single space is
// a cut, so a doubled space would add an empty token.
QList<Token> words(const char* text)
{
    QList<Token> tokens;
    for (const QString& word : QString::fromUtf8(text).split(u' '))
        tokens.append(Token::word(word));
    return tokens;
}

// Gives an empty string for a count of zero.
QString repeated(const QString& piece, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(GoruutTokenizer, CutsWordsPunctuationAndNumbers)
{
    struct Case {
        const char* name;
        QString text;
        const char* locale;
        std::optional<QList<Token>> expected; // nothing: refused
    };
    const QString word80 = QString(80, u'a');
    // Fifty words of 80 letters, each with a space, make 50 × 81 = 4050 units, and 46 more spaces
    // fill the text to exactly 4096. Padding with spaces leaves the token count at 50, so one
    // space more tests the length limit alone.
    QString text4096 = repeated(word80 + u' ', 50);
    text4096 += QString(4096 - text4096.size(), u' ');
    // Punctuation is reduced to a few marks: brackets and a loose hyphen become a comma, a danda a
    // full stop, and guillemets a straight quote. A hyphen is a minus at the start or after a
    // bracket, but a comma after a letter, so a-5 reads "a , cinco". In Spanish the dot groups
    // thousands and needs three digits after it, so 1.5 is refused, and decimals after the comma
    // are read digit by digit. Lower-casing İ gives i and a combining dot, so 79 letters plus İ
    // make 81 scalars. White space alone yields an empty list, but empty text is refused.
    const std::vector<Case> cases{
        {"words and punctuation", QStringLiteral("Hola, mundo."), "es-ES",
         QList<Token>{w("hola"), p(","), w("mundo"), p(".")}},
        {"right single quotation mark inside a word", QStringLiteral("l’amico"), "it-IT", QList<Token>{w("l'amico")}},
        {"hyphenated word", QStringLiteral("rock-and-roll"), "es-ES", QList<Token>{w("rock-and-roll")}},
        {"trailing hyphen", QStringLiteral("bien-"), "es-ES", QList<Token>{w("bien"), p(",")}},
        {"inverted question mark", QStringLiteral("¿Qué?"), "es-ES", QList<Token>{p("?"), w("qué"), p("?")}},
        {"quotes and guillemets", QStringLiteral("«Sí» “no”"), "es-ES",
         QList<Token>{p("\""), w("sí"), p("\""), p("\""), w("no"), p("\"")}},
        {"soft hyphen removed", QStringLiteral("ca\u00ADsa"), "es-ES", QList<Token>{w("casa")}},
        {"decomposed input composed", QStringLiteral("que\u0301"), "es-ES", QList<Token>{w("qué")}},
        {"danda", QStringLiteral("नमस्ते।"), "hi-IN", QList<Token>{w("नमस्ते"), p(".")}},
        {"negative number at the start", QStringLiteral("-5"), "es-ES", words("menos cinco")},
        {"negative number after a bracket", QStringLiteral("(-5"), "es-ES",
         QList<Token>{p(",")} + words("menos cinco")},
        {"hyphen after a letter", QStringLiteral("a-5"), "es-ES", QList<Token>{w("a"), p(",")} + words("cinco")},
        {"group separator", QStringLiteral("1.234"), "es-ES", words("mil doscientos treinta y cuatro")},
        {"short group", QStringLiteral("1.5"), "es-ES", std::nullopt},
        {"decimal", QStringLiteral("3,14"), "es-ES", words("tres coma uno cuatro")},
        {"Arabic-Indic digit", QStringLiteral("٣"), "es-ES", words("tres")},
        {"Hindi number words are words", QStringLiteral("5"), "hi-IN", words("पाँच")},
        {"15 digits", QStringLiteral("100000000000000"), "es-ES", words("cien billones")},
        {"16 digits", QStringLiteral("1000000000000000"), "es-ES", std::nullopt},
        {"percent", QStringLiteral("5 %"), "es-ES", std::nullopt},
        {"slash", QStringLiteral("a/b"), "es-ES", std::nullopt},
        {"ampersand", QStringLiteral("a & b"), "es-ES", std::nullopt},
        {"asterisk", QStringLiteral("a*"), "es-ES", std::nullopt},
        {"circled number", QStringLiteral("⑩"), "es-ES", std::nullopt},
        {"word of 80 scalars", word80, "de-DE", QList<Token>{Token::word(word80)}},
        {"word of 81 scalars after lower-casing", QString(79, u'a') + QStringLiteral("İ"), "de-DE", std::nullopt},
        {"4096 units", text4096, "es-ES", QList<Token>(50, Token::word(word80))},
        {"4097 units", text4096 + u' ', "es-ES", std::nullopt},
        {"1000 tokens", repeated(QStringLiteral("a "), 1000), "es-ES", QList<Token>(1000, w("a"))},
        {"1001 tokens", repeated(QStringLiteral("a "), 1001), "es-ES", std::nullopt},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "es-ES", std::nullopt},
        {"empty", QString(), "es-ES", std::nullopt},
        {"locale outside the table", QStringLiteral("hola"), "es-MX", std::nullopt},
        {"white space only", QStringLiteral(" \n\t"), "es-ES", QList<Token>{}},
    };
    for (const Case& c : cases) {
        const auto tokens = GoruutTextNormalizer::normalizeText(c.text, QString::fromLatin1(c.locale));
        // Every refusal carries the same error, whatever its cause, so the row name in the message
        // tells them apart.
        if (!c.expected) {
            ASSERT_FALSE(tokens) << c.name;
            EXPECT_EQ(tokens.error(), OptionalSpeechError::unsupportedText) << c.name;
            continue;
        }
        ASSERT_TRUE(tokens) << c.name;
        EXPECT_EQ(*tokens, *c.expected) << c.name;
        // Prints the texts of the actual tokens after a mismatch, one per line, to compare with
        // the row.
        if (*tokens != *c.expected) {
            for (const Token& t : *tokens)
                std::cout << "  " << t.text.toStdString() << "\n";
        }
    }
}

// The separators swap roles with the locale: the comma is the decimal mark in French but groups
// thousands in Hindi, and the dot groups in German, so 1.000 is eintausend and 3.5 is refused. A
// second decimal comma, or one with no digit after it, is refused, and a leading plus is not
// spoken.
TEST(GoruutNumberWords, SpellsEachLocale)
{
    struct Case {
        const char* number;
        const char* locale;
        const char* expected; // "" for refused
    };
    const std::vector<Case> cases{
        {"21", "fr-FR", "vingt-et-un"},
        {"2,5", "fr-FR", "deux virgule cinq"},
        {"1,234", "hi-IN", "एक हज़ार दो सौ चौंतीस"},
        {"3.5", "de-DE", ""},
        {"1.000", "de-DE", "eintausend"},
        {"7", "uk-UA", "сім"},
        {"1,2,3", "es-ES", ""},
        {"1,", "es-ES", ""},
        {"+4", "nl-NL", "vier"},
    };
    for (const Case& c : cases) {
        const auto spoken =
            GoruutTextNormalizer::numberWords(QString::fromUtf8(c.number), QString::fromLatin1(c.locale));
        // A refusal here is just an empty result with no error code to compare.
        if (*c.expected == 0) {
            EXPECT_FALSE(spoken) << c.number << " " << c.locale;
        } else {
            ASSERT_TRUE(spoken) << c.number << " " << c.locale;
            EXPECT_EQ(*spoken, QString::fromUtf8(c.expected)) << c.number << " " << c.locale;
        }
    }
}

} // namespace
} // namespace lumavoce::testing
