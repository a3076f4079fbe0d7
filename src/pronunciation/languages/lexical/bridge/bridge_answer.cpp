#include "pronunciation/languages/lexical/bridge/bridge_answer.h"

#include "pronunciation/languages/lexical/bridge/utf8_text.h"

namespace lumavoce::lexical {

namespace {

void appendEscape(std::string& out, char32_t c)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(hex[(c >> shift) & 0xF]);
}

void appendString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char32_t c : decodeUtf8Leniently(text)) {
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'<':
        case U'>':
        case U'&':
        case 0x2028:
        case 0x2029:
            appendEscape(out, c);
            break;
        default:
            if (c < 0x20)
                appendEscape(out, c);
            else
                appendUtf8(out, c);
        }
    }
    out.push_back('"');
}

} // namespace

std::string successAnswer(std::string_view consumed, std::string_view normalized, std::string_view phonemes)
{
    std::string out = "{\"consumed\":";
    appendString(out, consumed);
    out += ",\"normalized\":";
    appendString(out, normalized);
    out += ",\"phonemes\":";
    appendString(out, phonemes);
    out.push_back('}');
    return out;
}

std::string errorAnswer()
{
    return "{\"error\":\"unsupported pronunciation\"}";
}

} // namespace lumavoce::lexical
