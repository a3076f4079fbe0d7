#pragma once

// The words in which mathematical notation is spoken, in the eleven languages that have them,
// and the choice of that language for a document. Pure; any thread.

#include "documents/document_language.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce {

// Key to word; every vocabulary holds the same 22 keys (mathVocabularyKeys()).
using MathVocabulary = QHash<QString, QString>;

// "plus", "minus", "negative", "times", "dividedBy", "equals", "notEqual", "lessThan",
// "greaterThan", "lessOrEqual", "greaterOrEqual", "approximately", "plusMinus", "squareRoot",
// "squared", "cubed", "power", "openParenthesis", "closeParenthesis", "powerSuffix", "pi",
// "infinity", in table order.
const QStringList& mathVocabularyKeys();

// The two-letter code of a document's math language (absent metadata reads as English); absent
// when the language must be chosen, has no linguistic content, or has no vocabulary.
std::optional<QString> mathLanguageCode(const std::optional<DocumentLanguageMetadata>& metadata);

// The vocabulary of a language tag's primary subtag ("pt-PT" and "pt-BR" share the words);
// absent for a malformed tag or a language without words.
std::optional<MathVocabulary> mathVocabulary(const QString& languageTag);

// The letter names of a one- or two-letter ASCII variable in Hindi or Ukrainian, joined with one
// space ("xy" in Ukrainian is "ікс ігрек"); absent for other languages or other letters.
std::optional<QString> spokenVariableName(const QString& letters, const QString& languageTag);

} // namespace lumavoce
