/*
 * Turns raw text into the form given to the analyser, with numbers spelled out in kana.
 * normalizeText refuses characters it can't handle, then rewrites wave dashes, applies the
 * caller's replacements, composes the text, and replaces each run of digits with its reading.
 * numberReading splits a number into groups of four digits and has fourDigitReading spell each
 * group. The order of the steps matters, since each works on the output of the one before.
 */
#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <array>

namespace lumavoce {

namespace {

constexpr qsizetype maximumInputUnits = 4096;
constexpr qsizetype maximumOutputBytes = 49152;
constexpr qsizetype maximumDigits = 4096;
// Nine digits keep the count of 100,000,000s to a single digit, which numberReading uses as an
// index into the ten digit readings. A longer limit would run past the array.
constexpr qsizetype longestNumberDigits = 9;

const std::array<QString, 10>& digitReadings()
{
    static const std::array<QString, 10> readings{u"ゼロ"_qs, u"いち"_qs, u"に"_qs,   u"さん"_qs, u"よん"_qs,
                                                  u"ご"_qs,   u"ろく"_qs, u"なな"_qs, u"はち"_qs, u"きゅう"_qs};
    return readings;
}

bool isWhiteSpaceOrNewline(char32_t c)
{
    return isSeparator(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

bool isRefused(char32_t c)
{
    // Tabs and line breaks are control characters too, so they are exempted by name. Characters
    // above U+FFFF are refused.
    return c == 0 || c > 0xFFFF || (isControlOrFormat(c) && !isWhiteSpaceOrNewline(c));
}

bool isWaveDash(QChar c)
{
    return c == u'〜' || c == u'～';
}

} // namespace

// Reads 0 to 9999 by place, with the irregular sound changes spelled out as cases: 3680 gives
// さんぜん, ろっぴゃく, はちじゅう. Zero places add nothing, so 0 gives an empty string. Higher digits would be
// dropped silently, so callers must keep to the range.
QString JapaneseLegacyFrontend::fourDigitReading(int number, bool standingAlone)
{
    const auto& digit = digitReadings();
    const int thousands = number / 1000 % 10;
    const int hundreds = number / 100 % 10;
    const int tens = number / 10 % 10;
    const int units = number % 10;
    QString out;
    switch (thousands) {
    case 0:
        break;
    case 1:
        // `standingAlone` matters only here: 1000 by itself reads せん, but as a group of a larger
        // number it reads いっせん, so 10001000 becomes いっせんまんいっせん.
        out += standingAlone ? u"せん"_qs : u"いっせん"_qs;
        break;
    case 3:
        out += u"さんぜん"_qs;
        break;
    case 8:
        out += u"はっせん"_qs;
        break;
    default:
        out += digit[thousands] + u"せん"_qs;
        break;
    }
    switch (hundreds) {
    case 0:
        break;
    case 1:
        out += u"ひゃく"_qs;
        break;
    case 3:
        out += u"さんびゃく"_qs;
        break;
    case 6:
        out += u"ろっぴゃく"_qs;
        break;
    case 8:
        out += u"はっぴゃく"_qs;
        break;
    default:
        out += digit[hundreds] + u"ひゃく"_qs;
        break;
    }
    if (tens == 1)
        out += u"じゅう"_qs;
    else if (tens > 1)
        out += digit[tens] + u"じゅう"_qs;
    if (units > 0)
        out += digit[units];
    return out;
}

Result<QString, JapaneseFrontendError> JapaneseLegacyFrontend::numberReading(const QString& digits)
{
    if (digits.isEmpty() || digits.size() > maximumDigits
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return fail(JapaneseFrontendError::unsupportedText);
    const auto& reading = digitReadings();
    // Ten digits or more are read one at a time, with spaces between, and leading zeros are then
    // spoken. In a shorter run they vanish: "007" reads なな.
    if (digits.size() > longestNumberDigits) {
        QStringList parts;
        parts.reserve(digits.size());
        for (const QChar c : digits)
            parts.append(reading[c.unicode() - u'0']);
        return parts.join(u' ');
    }
    const qint64 n = digits.toLongLong();
    // fourDigitReading would return an empty string for zero.
    if (n == 0)
        return reading[0];
    if (n <= 9999)
        return fourDigitReading(int(n), true);
    QString out;
    // 123456789 splits into 1, 2345 and 6789, each followed by its unit: おく, まん and none.
    if (n >= 100000000)
        out += reading[n / 100000000] + u"おく"_qs;
    // The test skips an empty middle group, so 100000005 reads いちおくご with no stray まん.
    if (n % 100000000 >= 10000)
        out += fourDigitReading(int(n % 100000000 / 10000), false) + u"まん"_qs;
    out += fourDigitReading(int(n % 10000), false);
    return out;
}

Result<QString, JapaneseFrontendFailure> JapaneseLegacyFrontend::normalizeText(
    const QString& text, const QHash<QString, QString>& extensions, const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(CancellationError{});
    // Empty text gets the same error as text that is too long. The length is in UTF-16 units.
    if (text.isEmpty() || text.size() > maximumInputUnits)
        return fail(JapaneseFrontendError::inputTooLong);
    for (const uint scalar : text.toUcs4()) {
        if (isRefused(scalar))
            return fail(JapaneseFrontendError::unsupportedText);
    }
    // A lone surrogate passes toUcs4 as U+FFFD; refuse it as well.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSurrogate())
            return fail(JapaneseFrontendError::unsupportedText);
    }

    // A wave dash directly before a digit reads "from".
    QString dashed;
    dashed.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // This has to come before the compatibility composition, which turns the fullwidth ～ into
        // an ASCII tilde. "3〜5" becomes "3から5" here; a dash before anything else stays.
        if (isWaveDash(text[i]) && i + 1 < text.size() && isDecimalDigit(text[i + 1].unicode()))
            dashed += u"から"_qs;
        else
            dashed += text[i];
    }

    // A hash has no fixed order, and one replacement can produce text that a later key matches.
    // Sorting the keys makes the result the same on every run.
    QStringList keys = extensions.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        // An empty key would match at every position of the text.
        if (!key.isEmpty())
            dashed.replace(key, extensions.value(key));
    }

    // The replacements are already in the text, so digits they bring in are read out like those of
    // the input.
    const QString composed = compatibilityComposition(dashed);
    QString out;
    out.reserve(composed.size() * 2);
    const QList<uint> scalars = composed.toUcs4();
    // Cuts the text into alternating runs of digits and other characters; `end` starts one past
    // `start`, so each pass moves forward.
    for (qsizetype start = 0; start < scalars.size();) {
        const bool digits = isDecimalDigit(scalars[start]);
        qsizetype end = start + 1;
        while (end < scalars.size() && isDecimalDigit(scalars[end]) == digits)
            ++end;
        const auto* run = reinterpret_cast<const char32_t*>(scalars.constData()) + start;
        const QString piece = QString::fromUcs4(run, end - start);
        if (!digits) {
            out += piece;
        } else {
            // A digit other than 0 to 9 in the run makes this fail, and the whole text is refused.
            auto reading = numberReading(piece);
            if (!reading)
                return fail(reading.error());
            // The space parts the reading from what comes before, so "3から5" ends as " さんから ご". A
            // leading space does no harm, as checkTokenCoverage allows white space before the
            // first token.
            out += u' ';
            out += *reading;
        }
        start = end;
    }
    // Replacements and readings can make the text much longer than the input, so the result has
    // its own limit, in UTF-8 bytes.
    if (out.toUtf8().size() > maximumOutputBytes)
        return fail(JapaneseFrontendError::inputTooLong);
    return canonicalComposition(out);
}

} // namespace lumavoce
