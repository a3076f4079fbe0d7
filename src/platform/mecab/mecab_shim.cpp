#include "platform/mecab/mecab_shim.h"

#include <mecab.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

struct mecab_shim {
    std::unique_ptr<MeCab::Tagger> tagger;
};

namespace {

constexpr size_t maximumPathBytes = 4096;
constexpr size_t maximumTextBytes = 49152;
constexpr size_t maximumTokens = 8192;
constexpr size_t maximumOutputBytes = 2097152;
constexpr unsigned short dictionaryVersion = 102;
constexpr size_t pronField = 9;
constexpr size_t kanaField = 17;

bool acceptedDictionary(const MeCab::Tagger& tagger)
{
    const MeCab::DictionaryInfo* info = tagger.dictionary_info();
    return info != nullptr && info->charset != nullptr && std::strcmp(info->charset, "utf8") == 0
        && info->next == nullptr && info->version == dictionaryVersion;
}

// Fields 9 and 17 of a feature text split at commas outside double quotes. Quotes are dropped; a
// doubled quote inside quotes stands for one literal quote. A field written "*" counts as empty.
struct ReadingFields {
    std::string pron;
    std::string kana;
};

void readFields(const char* feature, ReadingFields& out)
{
    out.pron.clear();
    out.kana.clear();
    size_t index = 0;
    bool quoted = false;
    for (const char* p = feature; *p != '\0' && index <= kanaField; ++p) {
        const char c = *p;
        std::string* target = index == pronField ? &out.pron : index == kanaField ? &out.kana : nullptr;
        if (c == '"') {
            if (quoted && p[1] == '"') {
                if (target)
                    target->push_back('"');
                ++p;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            ++index;
        } else if (target) {
            target->push_back(c);
        }
    }
    if (out.pron == "*")
        out.pron.clear();
    if (out.kana == "*")
        out.kana.clear();
}

void appendEscaped(std::string& out, std::string_view value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// The JSON array for one analysis, or false when the node list breaks a rule.
bool buildJson(const MeCab::Node* nodes, const char* text, size_t length, std::string& out)
{
    // Room for a typical answer up front: regrowing a buffer of this size costs more than the
    // analysis itself.
    out.reserve(std::min(maximumOutputBytes, length * 24 + 64));
    out.push_back('[');
    ReadingFields fields;
    size_t consumed = 0;
    size_t tokens = 0;
    for (const MeCab::Node* node = nodes; node != nullptr; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
            continue;
        if (++tokens > maximumTokens)
            return false;
        const size_t surfaceLength = node->length;
        const size_t rawLength = node->rlength;
        if (rawLength < surfaceLength)
            return false;
        const size_t start = consumed + (rawLength - surfaceLength);
        if (start > length || surfaceLength > length - start)
            return false;
        if (surfaceLength > 0
            && (node->surface == nullptr || std::memcmp(text + start, node->surface, surfaceLength) != 0))
            return false;
        readFields(node->feature != nullptr ? node->feature : "", fields);
        if (tokens > 1)
            out.push_back(',');
        out.append("{\"surface\":");
        appendEscaped(out, std::string_view(text + start, surfaceLength));
        out.append(",\"pron\":");
        appendEscaped(out, fields.pron);
        out.append(",\"kana\":");
        appendEscaped(out, fields.kana);
        out.append(",\"charType\":");
        out.append(std::to_string(node->char_type));
        out.append(",\"unknown\":");
        out.append(node->stat == MECAB_UNK_NODE ? "true" : "false");
        out.append(",\"startUTF8\":");
        out.append(std::to_string(start));
        out.append(",\"lengthUTF8\":");
        out.append(std::to_string(surfaceLength));
        out.push_back('}');
        if (out.size() > maximumOutputBytes)
            return false;
        consumed += rawLength;
    }
    out.push_back(']');
    return true;
}

} // namespace

extern "C" {

mecab_shim* mecab_shim_create(const char* dictionaryFolder)
{
    if (dictionaryFolder == nullptr || dictionaryFolder[0] != '/')
        return nullptr;
    if (::strnlen(dictionaryFolder, maximumPathBytes + 1) > maximumPathBytes)
        return nullptr;
    try {
        auto cell = std::make_unique<mecab_shim>();
        std::string program = "lumavoce-mecab", rc = "-r", devNull = "/dev/null", dic = "-d";
        std::string folder = dictionaryFolder;
        char* arguments[] = {program.data(), rc.data(), devNull.data(), dic.data(), folder.data()};
        cell->tagger.reset(MeCab::createTagger(5, arguments));
        if (!cell->tagger || !acceptedDictionary(*cell->tagger))
            return nullptr;
        return cell.release();
    } catch (...) {
        return nullptr;
    }
}

void mecab_shim_destroy(mecab_shim* handle)
{
    try {
        delete handle;
    } catch (...) {
    }
}

char* mecab_shim_parse_json(mecab_shim* handle, const char* text, size_t length)
{
    if (handle == nullptr || !handle->tagger || text == nullptr || length < 1 || length > maximumTextBytes)
        return nullptr;
    if (std::memchr(text, '\0', length) != nullptr)
        return nullptr;
    try {
        const MeCab::Node* nodes = handle->tagger->parseToNode(text, length);
        if (nodes == nullptr)
            return nullptr;
        std::string out;
        if (!buildJson(nodes, text, length, out))
            return nullptr;
        auto* result = static_cast<char*>(std::malloc(out.size() + 1));
        if (result == nullptr)
            return nullptr;
        std::memcpy(result, out.data(), out.size());
        result[out.size()] = '\0';
        return result;
    } catch (...) {
        return nullptr;
    }
}

void mecab_shim_free(char* json)
{
    std::free(json);
}

const char* mecab_shim_version(void)
{
    return "mecab-0.996-bsd-unidic-2.1.2";
}

} // extern "C"
