#pragma once

// English number words for the lexicon's number reading: cardinals (signs and decimals),
// ordinals and four-digit years read in pairs. Numbers come as plain decimal texts («-12.50»,
// «1984») so that the digits written are spelled exactly.

#include <QString>

#include <optional>

namespace lumavoce {

class EnglishNum2Word {
public:
    // "en_US" or "en_GB": whose spell-out rules give the words.
    explicit EnglishNum2Word(QString locale)
        : m_locale(std::move(locale))
    {
    }

    const QString& locale() const { return m_locale; }

    // «twenty-one», «two point five», «minus three»; empty when the text is no plain decimal.
    QString cardinal(const QString& decimal) const;
    // «twenty-first», «one hundredth»; empty unless a positive whole number within 64 bits.
    QString ordinal(const QString& decimal) const;
    // «nineteen eighty-four», «nineteen oh five», «twelve hundred BC» for whole numbers whose
    // magnitude is 1000 to 9999; the cardinal of anything else.
    QString year(const QString& decimal) const;

    // The whole number a plain decimal text stands for («12.00» is 12); absent for fractions,
    // values beyond 64 bits and texts that are no plain decimal.
    static std::optional<qint64> wholeNumber(const QString& decimal);

    bool operator==(const EnglishNum2Word&) const = default;

private:
    QString m_locale;
};

} // namespace lumavoce
