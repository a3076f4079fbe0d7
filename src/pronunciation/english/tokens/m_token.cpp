/*
 * Renders the token records as readable text. A token's description embeds that of its attribute
 * record, and both build a list of "name: value" fields through the same small formatters, then
 * join it with commas. An absent optional reads nil without quotes, so it can't be mistaken for a
 * string that holds the word nil.
 */
#include "pronunciation/english/tokens/m_token.h"

#include <QStringList>

namespace lumavoce {

namespace {

QString quoted(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped; in the other order the backslashes added
    // for the quotes would be doubled too.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString number(double value)
{
    // Seventeen significant digits tell any two doubles apart, at the price of long forms: 0.1
    // comes out as 0.10000000000000001.
    return QString::number(value, 'g', 17);
}

template<class T, class F>
QString optionalText(const std::optional<T>& value, F&& format)
{
    return value ? format(*value) : QStringLiteral("nil");
}

QString field(const char* name, const QString& value)
{
    return QLatin1String(name) + QLatin1String(": ") + value;
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString Underscore::description() const
{
    const QStringList fields = {
        field("is_head", boolean(is_head)),
        field("alias", optionalText(alias, quoted)),
        field("stress", optionalText(stress, number)),
        field("currency", optionalText(currency, quoted)),
        field("num_flags", quoted(num_flags)),
        field("prespace", boolean(prespace)),
        field("rating", optionalText(rating, [](qint64 value) { return QString::number(value); })),
    };
    return QStringLiteral("Underscore(") + fields.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString MToken::description() const
{
    const QStringList fields = {
        field("text", quoted(text)),
        field("tokenRange", QStringLiteral("%1..<%2").arg(tokenRange.location).arg(tokenRange.end())),
        field("tag", optionalText(tag, nlTagName)),
        field("whitespace", quoted(whitespace)),
        field("phonemes", optionalText(phonemes, quoted)),
        field("start_ts", optionalText(start_ts, number)),
        field("end_ts", optionalText(end_ts, number)),
        field("_", _.description()),
    };
    return QStringLiteral("MToken(") + fields.join(QLatin1String(", ")) + QLatin1Char(')');
}

} // namespace lumavoce
