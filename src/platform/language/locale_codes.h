#pragma once

// ISO code tables for locale identifiers, from ICU's locale data: ISO 639 languages (with the
// two-letter form of a three-letter code), ISO 15924 scripts and ISO 3166 regions. The tables are
// built once and never change, so every function may be called from any thread.

#include <QString>

#include <optional>

namespace lumavoce {

// `code` (lower case, two or three letters) is an ISO 639 language code.
bool isISOLanguageCode(const QString& code);
// The two-letter ISO 639-1 form of a language code ("eng" gives "en"), when one exists.
std::optional<QString> twoLetterLanguageCode(const QString& code);
// `code` (title case, such as "Latn") is an ISO 15924 script code.
bool isISOScriptCode(const QString& code);
// `code` (upper case, two letters) is an ISO 3166 region code.
bool isISORegionCode(const QString& code);

} // namespace lumavoce
