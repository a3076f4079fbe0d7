#pragma once

// UTF-8 as the bridge checks and writes it: strict decoding (no overlong forms, surrogates or
// values past U+10FFFF), and a lenient walk that reads each invalid byte as U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace lumavoce::lexical {

// The code points of valid UTF-8; nothing for invalid input.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);
// The code points, each invalid byte read as U+FFFD.
std::u32string decodeUtf8Leniently(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace lumavoce::lexical
