/*
 * Mends scattered accents and turns bracketed links into plain text with typed features. Each
 * pattern is compiled once, on first use; if one is absent, the step that needs it is skipped and
 * the call still returns text. Feature ranges count in the preprocessed text, and mending can
 * shorten text, so repairText has to run before preprocess for the ranges to hold.
 */
#include "pronunciation/english/tokens/text_preprocessing.h"

#include "platform/text/normalization.h"
#include "platform/text/regular_expression.h"
#include "platform/text/whitespace.h"

#include <limits>
#include <optional>

namespace lumavoce {

namespace {

std::optional<RegularExpression> compileOnce(const QString& pattern)
{
    auto made = makeRegularExpression(pattern);
    return made ? std::optional<RegularExpression>(*made) : std::nullopt;
}

const std::optional<RegularExpression>& visAVisPattern()
{
    static const auto compiled = compileOnce(QStringLiteral("\\b([Vv]is)-`[ \\t\\u00A0]*a-vis\\b"));
    return compiled;
}

const std::optional<RegularExpression>& spacingMarkPattern()
{
    // The letter in front is only looked at, not consumed, so the letter that ends one match can
    // also stand before the next mark. The ranges leave out U+00D7 and U+00F7, the multiplication
    // and division signs.
    static const auto compiled =
        compileOnce(QStringLiteral("(?<=[A-Za-z\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u024F])([¨´˜])[ \\t\\u00A0]*"
                                   "([A-Za-z\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u024F])"));
    return compiled;
}

const std::optional<RegularExpression>& linkPattern()
{
    // The link text needs at least one character, but the part in parentheses may be empty.
    static const auto compiled = compileOnce(QStringLiteral("\\[([^\\]]+)\\]\\(([^\\)]*)\\)"));
    return compiled;
}

QChar combiningMarkFor(QChar spacingMark)
{
    if (spacingMark == QChar(0x00A8))
        return QChar(0x0308);
    if (spacingMark == QChar(0x02DC))
        return QChar(0x0303);
    // The pattern captures only three marks, so what is left here is the acute accent.
    return QChar(0x0301);
}

std::optional<qint64> wholeInteger(const QString& text)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum of the range fits.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const int digit = unit - u'0';
        // Tests for overflow before multiplying. For a last digit of 8 the bound is
        // -922337203685477580, which still lets the minimum through; for 9 it is one higher, and
        // the same value is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused without a
        // minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<PreprocessFeature::Value> featureValue(const QString& text)
{
    if (const auto integer = wholeInteger(text))
        return PreprocessFeature::Value(*integer);
    if (text == QLatin1String("0.5") || text == QLatin1String("+0.5"))
        return PreprocessFeature::Value(0.5);
    if (text == QLatin1String("-0.5"))
        return PreprocessFeature::Value(-0.5);
    // The length check keeps a lone "/" from serving as both delimiters. The opening delimiter
    // stays in the value because applyFeature tells phonemes from number flags by it.
    if (text.size() >= 2) {
        for (const QChar delimiter : {QLatin1Char('/'), QLatin1Char('#')}) {
            if (text.front() == delimiter && text.back() == delimiter)
                return PreprocessFeature::Value(text.left(text.size() - 1));
        }
    }
    return std::nullopt;
}

} // namespace

QString repairText(const QString& text)
{
    QString repaired = text;
    if (const auto& visAVis = visAVisPattern()) {
        if (auto replaced = visAVis->replacingAllMatches(repaired, QStringLiteral("$1-\u00E0-vis")))
            repaired = *replaced;
    }
    if (!repaired.contains(QChar(0x00A8)) && !repaired.contains(QChar(0x00B4)) && !repaired.contains(QChar(0x02DC)))
        return repaired;
    const auto& spacingMark = spacingMarkPattern();
    if (!spacingMark)
        return repaired;

    const std::vector<RegularExpressionMatch> matches = spacingMark->allMatches(repaired);
    // Last to first, so the positions of earlier matches stay valid.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const TextRange whole = match->range();
        const auto markRange = match->groupRange(1);
        const auto letterRange = match->groupRange(2);
        if (!markRange || !letterRange || whole.end() > repaired.size())
            continue;
        QString letter = repaired.mid(letterRange->location, letterRange->length);
        // The dotless i has no composed form with these accents, while a plain "i" and an acute
        // give «í».
        if (letter == QStringLiteral("\u0131"))
            letter = QStringLiteral("i");
        // A combining mark follows its base, so the order is swapped: "´e" becomes "e" plus U+0301
        // and is composed to «é».
        const QString combined = canonicalComposition(letter + combiningMarkFor(repaired[markRange->location]));
        repaired.replace(whole.location, whole.length, combined);
    }
    return repaired;
}

PreprocessedText preprocess(const QString& text)
{
    const auto& link = linkPattern();
    if (!link)
        return {text, {}};
    // Trimming comes before matching, so that leading white space doesn't shift the feature
    // ranges.
    const QString trimmed = trimmedText(text);

    PreprocessedText result;
    qsizetype lastEnd = 0;
    link->forEachMatch(trimmed, [&](const RegularExpressionMatch& match) {
        const TextRange whole = match.range();
        result.text += QStringView(trimmed).mid(lastEnd, whole.location - lastEnd);
        const QString linkText = match.captured(1);
        // Measured in the output, not the input: in «Say [tomato](1) twice» the start is 4 and the
        // range 4..<10, without the bracket.
        const qsizetype linkStart = result.text.size();
        result.text += linkText;
        const TextRange tokenRange{linkStart, linkText.size()};
        // An unrecognised value yields no feature, but the link text is kept and the markup still
        // goes.
        if (auto value = featureValue(match.captured(2)))
            result.features.push_back({std::move(*value), tokenRange});
        lastEnd = whole.end();
        return true;
    });
    if (lastEnd < trimmed.size())
        result.text += QStringView(trimmed).mid(lastEnd);
    return result;
}

} // namespace lumavoce
