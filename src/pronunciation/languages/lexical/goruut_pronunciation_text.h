#pragma once

// Small text tests of the lexical front end: its tokens, the pieces of a compound word, and the
// tests chunk building uses to find speech units and breaks.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce {

struct GoruutPronunciationText {
    struct Token {
        enum class Kind { word, punctuation };
        Kind kind = Kind::word;
        QString text;

        static Token word(QString text) { return {Kind::word, std::move(text)}; }
        static Token punctuation(QString text) { return {Kind::punctuation, std::move(text)}; }
        bool operator==(const Token&) const = default;
    };

    // The pieces of a word split at every "-" and "'", empty pieces dropped.
    static QStringList splitWords(const QString& word);
    // True when a scalar is neither white space nor one of ".!?,;:'", '"' and "()[]{}«»“”‘’—…".
    static bool hasWordContent(const QString& text);
    // The last scalar that is not white space nor one of the closers "'", '"' and ")]}>»”’".
    static std::optional<char32_t> lastSignificantScalar(const QString& text);
    // True when any scalar has a numeric value.
    static bool containsNumericScalar(const QString& text);
    // The whole-number value of a one-scalar character; nothing when it has none.
    static std::optional<qint64> numericValue(char32_t scalar);
};

} // namespace lumavoce
