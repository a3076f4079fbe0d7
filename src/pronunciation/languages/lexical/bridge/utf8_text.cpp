#include "pronunciation/languages/lexical/bridge/utf8_text.h"

namespace lumavoce::lexical {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes the sequence at `index`; gives the code point and its length, or nothing.
std::optional<std::pair<char32_t, std::size_t>> decodeAt(std::string_view bytes, std::size_t index)
{
    const auto lead = static_cast<unsigned char>(bytes[index]);
    if (lead < 0x80)
        return std::pair{char32_t(lead), std::size_t(1)};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (index + length > bytes.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[index + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::pair{value, length};
}

} // namespace

std::optional<std::u32string> decodeUtf8(std::string_view bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto decoded = decodeAt(bytes, i);
        if (!decoded)
            return std::nullopt;
        out.push_back(decoded->first);
        i += decoded->second;
    }
    return out;
}

std::u32string decodeUtf8Leniently(std::string_view bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        if (const auto decoded = decodeAt(bytes, i)) {
            out.push_back(decoded->first);
            i += decoded->second;
        } else {
            out.push_back(replacement);
            ++i;
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace lumavoce::lexical
