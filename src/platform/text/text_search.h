#pragma once

// Find-in-text that ignores letter case, diacritics and character width, reporting ranges in
// UTF-16 units of the searched text.

#include "platform/text/text_range.h"

#include <QString>

#include <optional>

namespace lumavoce {

// The first occurrence of `query` in `text` at or after `from`, comparing case-, diacritic- and
// width-insensitively under `locale` (empty: root). The range always covers whole composed
// characters of `text`. Absent when nothing is found or the query is empty.
std::optional<TextRange> findInsensitive(const QString& text, const QString& query, qsizetype from = 0,
                                         const QString& locale = {});

} // namespace lumavoce
