#pragma once

#include <QString>

#include <optional>

namespace lumavoce {

// Strict percent-decoding: every "%" must be followed by two hexadecimal digits, and the
// decoded bytes (together with the unescaped text around them, in UTF-8) must be valid UTF-8.
// Absent on any malformed escape or invalid UTF-8. Nothing else ("+") is changed.
std::optional<QString> percentDecoded(const QString& text);

} // namespace lumavoce
