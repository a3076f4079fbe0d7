#pragma once

// Case mapping and folding. Locale names are ICU/BCP-47 identifiers ("en_US_POSIX", "tr",
// "pt-BR"); the empty name means the root locale (no language-specific rules).

#include <QString>

#include <optional>

namespace lumavoce {

// Full Unicode lower/upper/title casing (may change the length: "İ" lower-cases to two units).
QString lowercased(const QString& text, const QString& locale = {});
QString uppercased(const QString& text, const QString& locale = {});
QString capitalized(const QString& text, const QString& locale = {}); // title case per word
// Full Unicode case folding (default rules).
QString caseFolded(const QString& text);

// Removes every nonspacing mark after canonical decomposition, then recomposes (naïve to naive).
QString removingDiacritics(const QString& text);
// Folds full-width and half-width forms to their ordinary forms (compatibility mappings of
// <wide> and <narrow> kind only).
QString widthFolded(const QString& text);

// Case- and diacritic-insensitive key in the fixed locale "en_US_POSIX": case fold, NFD, drop
// nonspacing marks, NFC. Two texts that differ only in letter case or accents get the same key.
QString caseAndDiacriticFolded(const QString& text);

// Transliterates to Latin script (ICU "Any-Latin"); absent when the transform is unavailable.
// Text already in Latin script comes back unchanged.
std::optional<QString> transliteratedToLatin(const QString& text);

} // namespace lumavoce
