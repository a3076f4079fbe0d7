/*
 * Stateless tests and splits over Unicode scalars, shared by the tokenizer, the word cascade and
 * chunk building. Marks and closers are fixed sets, compared one scalar at a time.
 */
#include "pronunciation/languages/lexical/goruut_pronunciation_text.h"

#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <cmath>

namespace lumavoce {

// "l'ami" gives "l" and "ami"; a word of separators alone gives an empty list.
QStringList GoruutPronunciationText::splitWords(const QString& word)
{
    QStringList pieces;
    QString current;
    for (const QChar c : word) {
        if (c == u'-' || c == u'\'') {
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

// "-" is not among the marks, so a lone hyphen counts as word content.
bool GoruutPronunciationText::hasWordContent(const QString& text)
{
    static const std::u32string marks = U".!?,;:'\"()[]{}«»“”‘’—…";
    for (const char32_t c : text.toStdU32String()) {
        if (!isWhitespace(c) && marks.find(c) == std::u32string::npos)
            return true;
    }
    return false;
}

// Looks past closers to the mark that ends a sentence: for 'no." ' it returns '.'.
std::optional<char32_t> GoruutPronunciationText::lastSignificantScalar(const QString& text)
{
    static const std::u32string closers = U"'\")]}>»”’";
    const std::u32string scalars = text.toStdU32String();
    for (auto it = scalars.rbegin(); it != scalars.rend(); ++it) {
        if (!isWhitespace(*it) && closers.find(*it) == std::u32string::npos)
            return *it;
    }
    return std::nullopt;
}

std::optional<qint64> GoruutPronunciationText::numericValue(char32_t scalar)
{
    const double value = lumavoce::numericValue(scalar);
    // Refuses scalars without a value and fractions such as "½"; the bound keeps the cast within
    // qint64.
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 1e15)
        return std::nullopt;
    return static_cast<qint64>(value);
}

// Wider than numericValue: "½" counts here although it has no whole value.
bool GoruutPronunciationText::containsNumericScalar(const QString& text)
{
    for (const char32_t c : text.toStdU32String()) {
        if (!std::isnan(lumavoce::numericValue(c)))
            return true;
    }
    return false;
}

} // namespace lumavoce
