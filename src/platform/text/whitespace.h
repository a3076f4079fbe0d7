#pragma once

// The one whitespace set of this code base: Unicode general category Z, tab, U+000A to U+000D
// and U+0085. (It is the same set as the White_Space property.) Used wherever text is trimmed or
// tested for being blank; a scalar-level rule, so a surrogate pair is never whitespace.

#include "platform/text/text_range.h"

#include <QString>
#include <QStringList>

namespace lumavoce {

bool isWhitespace(char32_t scalar);
// For single UTF-16 units; a surrogate unit is never whitespace.
inline bool isWhitespaceUnit(char16_t unit)
{
    return !(unit >= 0xD800 && unit <= 0xDFFF) && isWhitespace(unit);
}

// True when the text is empty or holds whitespace only.
bool isBlank(const QString& text);
// The text without leading and trailing whitespace.
QString trimmedText(const QString& text);
// The range within `range` of `text` without leading and trailing whitespace; when the range is
// all whitespace, the empty range at its end. `range` is first clamped to the text.
TextRange trimmedRange(const QString& text, TextRange range);

// The non-empty pieces of the text between runs of whitespace.
QStringList splitAtWhitespace(const QString& text);
// Collapsed text: cut at whitespace, empty pieces dropped, joined with single spaces, NFC.
QString collapsedText(const QString& text);

} // namespace lumavoce
