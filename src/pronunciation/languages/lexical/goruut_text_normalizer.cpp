/*
 * Turns raw text into word and punctuation tokens, spelling numbers out on the way. normalizeText
 * cleans the text once, then walks its scalars and tries white space, word, number and punctuation
 * in that order. A number goes to numberWords, and the words that come back pass through
 * normalizeText again to become ordinary tokens. A scalar that fits no case refuses the whole
 * text, so nothing is dropped silently.
 */
#include "pronunciation/languages/lexical/goruut_text_normalizer.h"

#include "platform/text/case_mapping.h"
#include "platform/text/normalization.h"
#include "platform/text/number_spellout.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"
#include "pronunciation/languages/lexical/goruut_language_table.h"
#include "speech/inference/numeric_text.h"

#include <QHash>

namespace lumavoce {

namespace {

constexpr auto unreadable = OptionalSpeechError::unsupportedText;

// Source scalar to the text of its punctuation token.
std::optional<QString> punctuationToken(char32_t c)
{
    // Many marks share one token: dashes, brackets and bullets become a comma, an ellipsis a full
    // stop. U+2019 has no row because normalizeText has already made it an apostrophe.
    static const QHash<char32_t, QString> table{
        {U'.', QStringLiteral(".")},  {U',', QStringLiteral(",")},  {U'!', QStringLiteral("!")},
        {U'?', QStringLiteral("?")},  {U':', QStringLiteral(":")},  {U';', QStringLiteral(";")},
        {U'…', QStringLiteral(".")},  {U'—', QStringLiteral(",")},  {U'–', QStringLiteral(",")},
        {U'-', QStringLiteral(",")},  {U'(', QStringLiteral(",")},  {U')', QStringLiteral(",")},
        {U'[', QStringLiteral(",")},  {U']', QStringLiteral(",")},  {U'"', QStringLiteral("\"")},
        {U'\'', QStringLiteral("'")}, {U'“', QStringLiteral("\"")}, {U'”', QStringLiteral("\"")},
        {U'„', QStringLiteral("\"")}, {U'‟', QStringLiteral("\"")}, {U'«', QStringLiteral("\"")},
        {U'»', QStringLiteral("\"")}, {U'‘', QStringLiteral("'")},  {U'‚', QStringLiteral("'")},
        {U'‹', QStringLiteral("'")},  {U'›', QStringLiteral("'")},  {U'·', QStringLiteral(",")},
        {U'•', QStringLiteral(",")},  {U'¿', QStringLiteral("?")},  {U'¡', QStringLiteral("!")},
        {U'।', QStringLiteral(".")},  {U'॥', QStringLiteral(".")},
    };
    const auto it = table.constFind(c);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString decimalWord(const QString& locale)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("es-ES"), QStringLiteral("coma")},    {QStringLiteral("fr-FR"), QStringLiteral("virgule")},
        {QStringLiteral("it-IT"), QStringLiteral("virgola")}, {QStringLiteral("pt-BR"), QStringLiteral("vírgula")},
        {QStringLiteral("hi-IN"), QStringLiteral("दशमलव")},   {QStringLiteral("nl-NL"), QStringLiteral("komma")},
        {QStringLiteral("de-DE"), QStringLiteral("komma")},   {QStringLiteral("uk-UA"), QStringLiteral("кома")},
    };
    return words.value(locale);
}

// True for whole values only, so "½" starts no number and, with no punctuation row either, makes
// the text unreadable.
bool hasNumericValue(char32_t c)
{
    return GoruutPronunciationText::numericValue(c).has_value();
}

bool isWordScalar(char32_t c)
{
    return isLetterOrMark(c);
}

QString fromScalars(const std::u32string& scalars, std::size_t from, std::size_t to)
{
    return QString::fromStdU32String(scalars.substr(from, to - from));
}

// Sets ok on both paths, so one flag can serve several calls. Soft hyphens are removed because
// they would otherwise sit inside the words.
QString spelt(const NumberSpeller& speller, qint64 value, bool& ok)
{
    const std::optional<QString> words = speller.cardinal(value);
    ok = words && !words->isEmpty();
    return ok ? QString(*words).remove(QChar(0x00AD)) : QString();
}

} // namespace

// Reads a number by the locale's own separators. With a decimal comma, "1.234,5" splits into
// "1.234" and "5"; the first part is spelt as 1234 and the second digit by digit after the decimal
// word.
Result<QString, OptionalSpeechError> GoruutTextNormalizer::numberWords(const QString& number, const QString& locale)
{
    std::optional<NumberSpeller> speller = NumberSpeller::make(locale);
    if (!speller)
        return fail(unreadable);
    QString decimal = speller->decimalSeparator();
    if (decimal.isEmpty())
        decimal = QStringLiteral(".");
    // Grouping is whichever of "." and "," is not the decimal separator.
    const QString group = decimal == u"." ? QStringLiteral(",") : QStringLiteral(".");

    const QStringList parts = number.split(decimal);
    if (parts.size() > 2)
        return fail(unreadable);
    qsizetype digits = 0;
    // Counts digits on both sides of the separator; the minus sign and the separators are not
    // counted.
    for (const char32_t c : number.toStdU32String()) {
        if (hasNumericValue(c))
            ++digits;
    }
    if (digits > maximumNumberDigits)
        return fail(unreadable);

    const QStringList groups = parts.first().split(group);
    if (groups.size() >= 2) {
        for (qsizetype i = 0; i < groups.size(); ++i) {
            qsizetype count = 0;
            for (const char32_t c : groups[i].toStdU32String()) {
                if (hasNumericValue(c))
                    ++count;
            }
            // The first group holds one to three digits and the later ones exactly three units, so
            // "12.345" passes and "12.34" is refused. The first is counted by digits, not length,
            // because it may carry the minus sign: "-123.456" is valid.
            const bool fits = i == 0 ? count >= 1 && count <= 3 : groups[i].size() == 3;
            if (!fits)
                return fail(unreadable);
        }
    }
    bool parsed = false;
    // Fails on an empty whole part and on a value outside qint64.
    const qint64 value = groups.join(QString()).toLongLong(&parsed, 10);
    if (!parsed)
        return fail(unreadable);
    bool ok = false;
    const QString words = spelt(*speller, value, ok);
    if (!ok)
        return fail(unreadable);
    if (parts.size() == 1)
        return words;

    const QString fraction = parts[1];
    const QString word = decimalWord(locale);
    // A grouping mark after the decimal separator is refused here: with a decimal comma, "1,234.5"
    // leaves the fraction "234.5".
    if (word.isEmpty() || fraction.isEmpty() || !isAllNumberCharacters(fraction))
        return fail(unreadable);
    QStringList spoken{words, word};
    // Digits are spoken singly, which keeps leading zeros: the fraction of "3,05" is read as zero,
    // five.
    for (const char32_t c : fraction.toStdU32String()) {
        const std::optional<qint64> digit = GoruutPronunciationText::numericValue(c);
        if (!digit)
            return fail(unreadable);
        const QString digitWords = spelt(*speller, *digit, ok);
        if (!ok)
            return fail(unreadable);
        spoken.append(digitWords);
    }
    return spoken.join(u' ');
}

// Each token is appended in reading order. The limits bound the text before cleaning, each word in
// scalars and the total number of tokens.
Result<QList<GoruutToken>, OptionalSpeechError> GoruutTextNormalizer::normalizeText(const QString& text,
                                                                                    const QString& locale)
{
    if (!goruutLanguageRow(locale))
        return fail(unreadable);
    if (text.isEmpty() || text.size() > maximumTextUnits || text.contains(QChar(0)))
        return fail(unreadable);
    // Composition, soft-hyphen removal and the apostrophe change come before the walk, so "l’ami"
    // and "l'ami" give the same token and a soft hyphen does not break a word.
    QString normalized = canonicalComposition(text);
    normalized.remove(QChar(0x00AD));
    normalized.replace(QChar(0x2019), u'\'');
    const std::u32string scalars = lowercased(normalized, locale).toStdU32String();

    QList<GoruutToken> tokens;
    const std::size_t count = scalars.size();
    std::size_t p = 0;
    while (p < count) {
        const char32_t c = scalars[p];
        if (isWhitespace(c)) {
            ++p;
            continue;
        }
        if (isWordScalar(c)) {
            std::size_t end = p + 1;
            while (end < count) {
                if (isWordScalar(scalars[end])) {
                    // A hyphen or apostrophe joins only when a letter or mark follows, and both
                    // are taken at once: in "l'ami" the end moves from 1 to 3, then on to 5. In
                    // "ami-" the hyphen stays behind and becomes a comma token.
                    ++end;
                } else if ((scalars[end] == U'-' || scalars[end] == U'\'') && end + 1 < count
                           && isWordScalar(scalars[end + 1])) {
                    end += 2;
                } else {
                    break;
                }
            }
            if (end - p > std::size_t(maximumWordScalars))
                return fail(unreadable);
            tokens.append(GoruutToken::word(fromScalars(scalars, p, end)));
            p = end;
            continue;
        }
        // A hyphen is a minus sign only at the start of the text or after white space or "(". In
        // "3-5" it falls through to punctuation, giving three, a comma and five.
        const bool negative = c == U'-' && p + 1 < count && hasNumericValue(scalars[p + 1])
            && (p == 0 || isWhitespace(scalars[p - 1]) || scalars[p - 1] == U'(');
        if (negative || hasNumericValue(c)) {
            QString number = negative ? QStringLiteral("-") : QString();
            std::size_t q = negative ? p + 1 : p;
            const std::size_t start = q;
            while (q < count) {
                const char32_t d = scalars[q];
                const std::optional<qint64> value = GoruutPronunciationText::numericValue(d);
                if (value && *value >= 0 && *value <= 9) {
                    // Digits of any script become ASCII, so Devanagari "३" is stored as "3" and
                    // numberWords can parse it.
                    number.append(QChar(u'0' + char16_t(*value)));
                    ++q;
                } else if ((d == U'.' || d == U',') && q + 1 < count && hasNumericValue(scalars[q + 1])) {
                    number.append(QChar(char16_t(d)));
                    ++q;
                } else {
                    break;
                }
            }
            // A numeric scalar that is not a digit (such as a circled ten) starts no number.
            if (q == start)
                return fail(unreadable);
            auto words = numberWords(number, locale);
            if (!words)
                return words.failure();
            // The words are normalized again below, so a numeric scalar left in them could start
            // another number and recurse without end.
            if (GoruutPronunciationText::containsNumericScalar(*words))
                return fail(unreadable);
            auto spoken = normalizeText(*words, locale);
            if (!spoken)
                return spoken.failure();
            tokens.append(*spoken);
            // The inner call limited only its own tokens, so the sum is tested here.
            if (tokens.size() > maximumTokens)
                return fail(unreadable);
            p = q;
            continue;
        }
        const std::optional<QString> mark = punctuationToken(c);
        if (!mark)
            return fail(unreadable);
        tokens.append(GoruutToken::punctuation(*mark));
        if (tokens.size() > maximumTokens)
            return fail(unreadable);
        ++p;
    }
    // The word case appends without testing the count, so this catches a text that ends in words.
    if (tokens.size() > maximumTokens)
        return fail(unreadable);
    return tokens;
}

} // namespace lumavoce
