#pragma once

// Short mathematical expressions written inline in running text, spoken in the document's math
// language: "x² + 1 = y" reads "x squared plus 1 equals y". Conservative by design: a stretch
// counts only when it parses completely under a small grammar, is not glued to surrounding
// text, lies outside code spans, URLs, e-mail addresses, paths, file names and dates, and shows
// an unambiguous mathematical signal. Numbers are never rewritten. Pure and reentrant.

#include "documents/source_range.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

struct MathSpeechReplacement {
    SourceRange range; // the units to replace
    QString text;      // what to say instead, with any space added around it

    bool operator==(const MathSpeechReplacement&) const = default;
};

namespace ContextualMathSpeech {

// Longest text that is looked at; longer texts are passed over whole.
inline constexpr qsizetype maximumTextLength = 1048576;
// One expression spans at most this many tokens and nests at most maximumDepth levels.
inline constexpr qsizetype tokenWindow = 256;
inline constexpr int maximumDepth = 8;

struct Kind {
    enum class Case {
        constant,    // key: "pi" or "infinity"
        superscript, // key: "squared" or "cubed"
        operation,   // key, precedence, explicit
        number,
        identifier,          // one or two ASCII letters
        left,                // "("
        right,               // ")"
        power,               // "^"
        root,                // "√"
        invalidContinuation, // other superscript runs; a combining character
        barrier,             // anything that ends a candidate
    };

    Case kind = Case::barrier;
    QString key;
    int precedence = 0;
    bool isExplicit = false;

    bool operator==(const Kind&) const = default;
};

struct Token {
    // Points into a table of kinds that lives as long as the program.
    const Kind* kind = nullptr;
    SourceRange range; // the units of the text it stands for

    bool operator==(const Token&) const = default;
};

// The replacements of the text in the given math language, ascending and non-overlapping; empty
// when the language has no vocabulary, the text is empty or longer than maximumTextLength.
QList<MathSpeechReplacement> mathSpeechReplacements(const QString& text, const QString& languageCode);

// The token list of a text; with guards, protected units become barriers.
std::vector<Token> mathTokens(const QString& text, bool applyGuards);
// One flag per UTF-16 unit: inside a code span, URL, e-mail address, "C++", path, file name or
// date.
std::vector<bool> protectedMathUnits(const QString& text);
// Whether a word such as "y=x/2" is a complete relation (so its "/" does not make it a path).
bool isSelfContainedRelation(const QString& word);
// Whether some scalar is a letter or mark.
bool containsLetter(const QString& text);

} // namespace ContextualMathSpeech
} // namespace lumavoce
