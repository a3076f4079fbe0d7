#include "platform/text/number_spellout.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/dcfmtsym.h>
#include <unicode/rbnf.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lumavoce {

// How the locale's rules put a decimal number into words, read off its own wording of -1, 1.5 and
// 1.25: what goes before a negative number, what stands between the whole part and the
// fraction's digits, and what stands between two of those digits.
struct DecimalWording {
    QString minus;
    QString point;
    QString digitJoiner;
};

struct NumberSpeller::State {
    QString locale;
    std::unique_ptr<icu::RuleBasedNumberFormat> format;
    QString ordinalRuleSet;
    QString decimalSeparator;
    // Absent when the locale words its decimals otherwise than digit by digit.
    std::optional<DecimalWording> decimalWording;
};

namespace {

std::optional<QString> formatted(icu::RuleBasedNumberFormat& format, qint64 value)
{
    icu::UnicodeString words;
    format.format(int64_t(value), words);
    if (words.isBogus() || words.isEmpty())
        return std::nullopt;
    return icu_bridge::toQString(words);
}

std::optional<QString> formattedDouble(icu::RuleBasedNumberFormat& format, double value)
{
    icu::UnicodeString words;
    format.format(value, words);
    if (words.isBogus() || words.isEmpty())
        return std::nullopt;
    return icu_bridge::toQString(words);
}

// `text` with `prefix` cut from its start and `suffix` from its end; absent unless it has both
// and something is left between them.
std::optional<QString> between(const QString& text, const QString& prefix, const QString& suffix)
{
    if (text.size() <= prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix))
        return std::nullopt;
    return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
}

std::optional<DecimalWording> decimalWording(icu::RuleBasedNumberFormat& format)
{
    const auto one = formatted(format, 1);
    const auto two = formatted(format, 2);
    const auto five = formatted(format, 5);
    const auto minusOne = formatted(format, -1);
    const auto oneAndAHalf = formattedDouble(format, 1.5);
    const auto oneAndAQuarter = formattedDouble(format, 1.25);
    if (!one || !two || !five || !minusOne || !oneAndAHalf || !oneAndAQuarter)
        return std::nullopt;
    DecimalWording wording;
    if (!minusOne->endsWith(*one) || minusOne->size() == one->size())
        return std::nullopt;
    wording.minus = minusOne->chopped(one->size());
    const auto point = between(*oneAndAHalf, *one, *five);
    if (!point)
        return std::nullopt;
    wording.point = *point;
    const auto joiner = between(*oneAndAQuarter, *one + *point + *two, *five);
    if (!joiner)
        return std::nullopt;
    wording.digitJoiner = *joiner;
    return wording;
}

bool isPlainDecimal(const QString& text)
{
    qsizetype index = text.startsWith(u'-') ? 1 : 0;
    qsizetype digits = 0;
    while (index < text.size() && text.at(index) >= u'0' && text.at(index) <= u'9') {
        ++index;
        ++digits;
    }
    if (index < text.size() && text.at(index) == u'.') {
        ++index;
        qsizetype fraction = 0;
        while (index < text.size() && text.at(index) >= u'0' && text.at(index) <= u'9') {
            ++index;
            ++fraction;
        }
        if (fraction == 0)
            return false;
    }
    return digits > 0 && index == text.size();
}

} // namespace

std::optional<NumberSpeller> NumberSpeller::make(const QString& locale)
{
    const icu::Locale icuLocale = icu_bridge::locale(locale);
    if (icuLocale.isBogus())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icuLocale, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // For a language it has no words for, ICU falls back to the default locale's or its root
    // rules; those are no spell-out of the asked language.
    status = U_ZERO_ERROR;
    const icu::Locale actual = format->getLocale(ULOC_ACTUAL_LOCALE, status);
    if (U_FAILURE(status) || QByteArray(actual.getLanguage()) != QByteArray(icuLocale.getLanguage()))
        return std::nullopt;

    auto state = std::make_unique<State>();
    state->locale = locale;
    // The plain ordinal rules where the language has them, else the masculine singular ones.
    QStringList ordinals;
    for (int32_t index = 0; index < format->getNumberOfRuleSetNames(); ++index) {
        const QString name = icu_bridge::toQString(format->getRuleSetName(index));
        if (name.startsWith(u"%spellout-ordinal"))
            ordinals.append(name);
    }
    for (const QString& preferred : {u"%spellout-ordinal"_qs, u"%spellout-ordinal-masculine"_qs}) {
        if (ordinals.contains(preferred)) {
            state->ordinalRuleSet = preferred;
            break;
        }
    }
    if (state->ordinalRuleSet.isEmpty() && !ordinals.isEmpty())
        state->ordinalRuleSet = ordinals.first();
    {
        UErrorCode symbolsStatus = U_ZERO_ERROR;
        const icu::DecimalFormatSymbols symbols(icuLocale, symbolsStatus);
        state->decimalSeparator = U_SUCCESS(symbolsStatus)
            ? icu_bridge::toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol))
            : u"."_qs;
    }
    state->decimalWording = decimalWording(*format);
    state->format = std::move(format);
    return NumberSpeller(std::move(state));
}

NumberSpeller::NumberSpeller(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}
NumberSpeller::NumberSpeller(NumberSpeller&&) noexcept = default;
NumberSpeller& NumberSpeller::operator=(NumberSpeller&&) noexcept = default;
NumberSpeller::~NumberSpeller() = default;

QString NumberSpeller::locale() const
{
    return m_state->locale;
}
QString NumberSpeller::decimalSeparator() const
{
    return m_state->decimalSeparator;
}

std::optional<QString> NumberSpeller::cardinal(qint64 value) const
{
    return formatted(*m_state->format, value);
}

std::optional<QString> NumberSpeller::cardinalWithFraction(double value, int maximumFractionDigits) const
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Round to the allowed fraction digits in decimal, as a formatter with that limit does.
    const int digits = std::clamp(maximumFractionDigits, 0, 16);
    bool ok = false;
    const double rounded = QString::number(value, 'f', digits).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    icu::UnicodeString words;
    m_state->format->format(rounded, words);
    if (words.isBogus() || words.isEmpty())
        return std::nullopt;
    return icu_bridge::toQString(words);
}

std::optional<QString> NumberSpeller::cardinalOfDecimalText(const QString& decimal) const
{
    if (!isPlainDecimal(decimal))
        return std::nullopt;
    const bool negative = decimal.startsWith(u'-');
    const qsizetype period = decimal.indexOf(u'.');
    const QStringView whole = QStringView(decimal).mid(negative ? 1 : 0, period < 0 ? -1 : period - (negative ? 1 : 0));
    QStringView fraction = period < 0 ? QStringView() : QStringView(decimal).mid(period + 1);
    // As a number: the zeros that end a fraction are not spoken.
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    bool ok = false;
    const qint64 magnitude = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (fraction.isEmpty())
        return cardinal(negative ? -magnitude : magnitude);

    // The fraction's digits are spelled from the text one by one, however many there are:
    // a floating-point value would round them.
    const DecimalWording* wording = m_state->decimalWording ? &*m_state->decimalWording : nullptr;
    if (!wording)
        return cardinalWithFraction(decimal.toDouble());
    auto words = cardinal(negative ? -magnitude : magnitude);
    if (!words)
        return std::nullopt;
    QString spelled = negative && magnitude == 0 ? wording->minus + *words : *words;
    spelled += wording->point;
    for (qsizetype index = 0; index < fraction.size(); ++index) {
        const auto digit = cardinal(fraction[index].unicode() - u'0');
        if (!digit)
            return std::nullopt;
        if (index > 0)
            spelled += wording->digitJoiner;
        spelled += *digit;
    }
    return spelled;
}

std::optional<QString> NumberSpeller::ordinal(qint64 value) const
{
    if (m_state->ordinalRuleSet.isEmpty())
        return std::nullopt;
    return spellOut(value, m_state->ordinalRuleSet);
}

std::optional<QString> NumberSpeller::spellOut(qint64 value, const QString& ruleSet) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString words;
    icu::FieldPosition position;
    m_state->format->format(int64_t(value), icu_bridge::alias(ruleSet), words, position, status);
    if (U_FAILURE(status) || words.isEmpty())
        return std::nullopt;
    return icu_bridge::toQString(words);
}

} // namespace lumavoce
