#pragma once

// The letters a lexical language's library may be given: every code point of the keys of
// "language.json"'s "Map" and of the strings of its "SrcDuplicate" (key names matched without
// regard to case; other keys ignored).

#include <optional>
#include <set>
#include <string_view>

namespace lumavoce::lexical {

// Nothing when the text is not a JSON object, "Map" is absent, empty or not an object of
// arrays of strings, or "SrcDuplicate" is not an array of arrays of strings.
std::optional<std::set<char32_t>> languageLetters(std::string_view languageJson);

} // namespace lumavoce::lexical
