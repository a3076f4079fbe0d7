#pragma once

// Composed character sequences (extended grapheme clusters, ICU character break rules): a
// surrogate pair or a base with its combining marks is one character.

#include "platform/text/text_range.h"

#include <QString>

#include <functional>
#include <vector>

namespace lumavoce {

// The smallest range of whole composed characters that contains `range` (an empty range inside
// a character widens to that character; an empty range on a boundary stays empty). The range is
// clamped to the text first.
TextRange composedCharacterRange(const QString& text, TextRange range);
// The composed character that contains the unit at `index` (index within the text).
TextRange composedCharacterAt(const QString& text, qsizetype index);
// True when both ends of `range` lie on character boundaries of the text.
bool isOnComposedCharacterBoundaries(const QString& text, TextRange range);
bool isComposedCharacterBoundary(const QString& text, qsizetype index);

// Every character boundary from 0 to the text's length inclusive, ascending.
std::vector<qsizetype> composedCharacterBoundaries(const QString& text);
// Calls `visit` with each character's range in order until it returns false.
void forEachComposedCharacter(const QString& text, const std::function<bool(TextRange)>& visit);
// Number of characters of the text.
qsizetype composedCharacterCount(const QString& text);

} // namespace lumavoce
