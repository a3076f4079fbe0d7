/*
 * Spells plain decimal texts in English: NumberSpeller gives the cardinals, and string work on
 * those makes ordinals and years. ordinal and year first let wholeNumber decide whether the text
 * is a whole number within range, then spell the normalised value through cardinal. Text that
 * ordinal or cardinal cannot spell gives an empty string, while year hands numbers outside its
 * range to cardinal.
 */
#include "pronunciation/english/lexicon/english_num2word.h"

#include "platform/text/number_spellout.h"

#include <limits>

namespace lumavoce {

namespace {

// Takes just the last word of a cardinal: «twenty» swaps its y for ieth, «hundred» simply gains
// th.
QString ordinalWord(const QString& word)
{
    static const std::pair<const char*, const char*> irregular[] = {
        {"one", "first"},    {"two", "second"}, {"three", "third"},    {"five", "fifth"},
        {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"},
    };
    for (const auto& [cardinal, ordinal] : irregular) {
        if (word == QLatin1String(cardinal))
            return QLatin1String(ordinal);
    }
    if (word.endsWith(QLatin1Char('y')))
        return word.chopped(1) + QLatin1String("ieth");
    return word + QLatin1String("th");
}

} // namespace

std::optional<qint64> EnglishNum2Word::wholeNumber(const QString& decimal)
{
    qsizetype index = 0;
    if (index < decimal.size() && (decimal[index] == QLatin1Char('-') || decimal[index] == QLatin1Char('+')))
        ++index;
    const qsizetype digitsStart = index;
    // isDigit also accepts digits of other scripts; the 0x80 bound keeps the scan to 0-9.
    while (index < decimal.size() && decimal[index].isDigit() && decimal[index].unicode() < 0x80)
        ++index;
    const qsizetype digitsEnd = index;
    if (digitsEnd == digitsStart)
        return std::nullopt;
    // A point needs at least one digit after it, and zeros alone: «12.00» passes, «12.» and «12.5»
    // do not.
    if (index < decimal.size()) {
        if (decimal[index] != QLatin1Char('.') || index + 1 == decimal.size())
            return std::nullopt;
        for (++index; index < decimal.size(); ++index) {
            if (decimal[index] != QLatin1Char('0'))
                return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = decimal.left(digitsEnd).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString EnglishNum2Word::cardinal(const QString& decimal) const
{
    const auto speller = NumberSpeller::make(m_locale);
    if (!speller)
        return {};
    return speller->cardinalOfDecimalText(decimal).value_or(QString());
}

QString EnglishNum2Word::ordinal(const QString& decimal) const
{
    const auto value = wholeNumber(decimal);
    if (!value || *value <= 0)
        return {};
    const QString words = cardinal(QString::number(*value));
    if (words.isEmpty())
        return {};
    // Walks back over the last run of letters, so «twenty-one» splits into «twenty-» and «one» and
    // becomes «twenty-first».
    qsizetype start = words.size();
    while (start > 0 && words[start - 1].isLetter())
        --start;
    return words.left(start) + ordinalWord(words.mid(start));
}

QString EnglishNum2Word::year(const QString& decimal) const
{
    const auto value = wholeNumber(decimal);
    // The lowest 64-bit value has no positive counterpart, so it must leave before the negation
    // below.
    if (!value || *value == std::numeric_limits<qint64>::min())
        return cardinal(decimal);
    const qint64 magnitude = *value < 0 ? -*value : *value;
    if (magnitude < 1000 || magnitude > 9999)
        return cardinal(decimal);
    QString words = cardinal(QString::number(magnitude / 100));
    // 1984 gives 19 and 84, joined by a space; 1905 gives 19 and 5, and a rest below 10 takes
    // «oh».
    const qint64 rest = magnitude % 100;
    if (rest == 0)
        words += QLatin1String(" hundred");
    else
        words += (rest > 9 ? QLatin1String(" ") : QLatin1String(" oh ")) + cardinal(QString::number(rest));
    if (*value < 0)
        words += QLatin1String(" BC");
    return words;
}

} // namespace lumavoce
