#pragma once

// Refusal checks for texts that arrive from outside (archive paths, hrefs, metadata).

#include <QString>

namespace lumavoce {

// True when some scalar of the text has general category Cc or Cf (a zero-width joiner counts).
bool containsControlCharacter(const QString& text);
// The same, except that tab, U+000A to U+000D and U+0085 pass.
bool containsNonWhitespaceControlCharacter(const QString& text);

} // namespace lumavoce
