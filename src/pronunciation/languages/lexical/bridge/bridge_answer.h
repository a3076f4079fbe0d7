#pragma once

// The bridge's answer text: compact JSON with keys in ascending byte order. Strings escape
// '"', '\\' and control characters, write "<", ">" and "&" as \u003c, \u003e and \u0026 and
// U+2028, U+2029 as \u2028, \u2029 (safe inside HTML and JavaScript), and read invalid UTF-8 as
// U+FFFD.

#include <string>
#include <string_view>

namespace lumavoce::lexical {

std::string successAnswer(std::string_view consumed, std::string_view normalized, std::string_view phonemes);
// {"error":"unsupported pronunciation"}: every refusal, whatever its cause.
std::string errorAnswer();

} // namespace lumavoce::lexical
