#pragma once

// Numbers in words from ICU's rule-based spell-out rules of a locale.
//
// The words are ICU's own: some languages join compounds with soft hyphens (U+00AD), as in
// German "ein\u00ADtausend"; callers that need plain words remove them.
//
// A NumberSpeller is not safe for concurrent use: give each thread (or serial worker) its own,
// or guard it. Moving it is cheap.

#include <QString>

#include <memory>
#include <optional>

namespace lumavoce {

class NumberSpeller {
public:
    // `locale` as an ICU/BCP-47 identifier ("en_US", "fr", "pt-BR"). Absent when ICU has no
    // spell-out rules for its language.
    static std::optional<NumberSpeller> make(const QString& locale);

    NumberSpeller(NumberSpeller&&) noexcept;
    NumberSpeller& operator=(NumberSpeller&&) noexcept;
    ~NumberSpeller();

    QString locale() const;
    // The locale's decimal separator ("." in English, "," in French).
    QString decimalSeparator() const;
    // Cardinal words of an integer ("one hundred one", "minus five").
    std::optional<QString> cardinal(qint64 value) const;
    // Cardinal words of a decimal number with up to `maximumFractionDigits` fraction digits
    // ("three point one four"); absent for NaN or infinity.
    std::optional<QString> cardinalWithFraction(double value, int maximumFractionDigits = 16) const;
    // Words of the number a plain decimal text such as "-12.50" stands for (as a number, so
    // trailing fraction zeros are not spoken); the fraction's digits are spelled from the text,
    // any number of them. Absent when it is not a plain decimal or its whole part exceeds 64
    // bits.
    std::optional<QString> cardinalOfDecimalText(const QString& decimal) const;
    // Ordinal words ("twenty-first") where the locale has ordinal spell-out rules.
    std::optional<QString> ordinal(qint64 value) const;
    // Words from a named rule set of the locale, such as "%spellout-numbering-year".
    std::optional<QString> spellOut(qint64 value, const QString& ruleSet) const;

private:
    struct State;
    explicit NumberSpeller(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace lumavoce
