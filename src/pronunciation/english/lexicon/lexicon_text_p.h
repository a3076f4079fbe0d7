#pragma once

// Character-level helpers of the lexicon's lookups. "Character" is a composed character
// (extended grapheme cluster); plain ASCII words take a direct path with the same result.

#include <QString>
#include <QStringList>

namespace lumavoce::lexicon_text {

bool isAscii(const QString& text);
QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);
// The text without its first / last character.
QString droppingFirstCharacter(const QString& text);
QString lastCharacter(const QString& text);

// The first scalar of the character is a Unicode letter / has a numeric type.
bool isLetterCharacter(QStringView character);
bool isNumberCharacter(QStringView character);
bool allLetters(const QString& text);
bool allNumberCharacters(const QString& text);
bool anyNumberCharacter(const QString& text);

// Unicode default case mappings, without locale.
QString lower(const QString& text);
QString upper(const QString& text);
// The text equals its lower-case / upper-case form (told without a copy for ASCII text).
bool isLowerCase(const QString& text);
bool isUpperCase(const QString& text);

} // namespace lumavoce::lexicon_text
