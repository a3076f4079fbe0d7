#pragma once

// Which catalogue pack reads a language, by id: what the store's other parts ask without reaching
// the speech factory's catalogue themselves.

#include <QString>

#include <optional>

namespace lumavoce {

// The id of the catalogue pack that reads `languageTag` (as LanguagePacks::packTagFor gives it),
// installed or not; none when no pack does.
std::optional<QString> packIDFor(const QString& languageTag);

} // namespace lumavoce
