#pragma once

// The file access the lexical library gets for one engine: it serves only its own language and
// only the two library files of the pack's pronunciation folder, each read whole through the
// safe-file helper (no link followed, one hard link, under the file's ceiling).

#include <optional>
#include <string>
#include <string_view>

namespace lumavoce::lexical {

// What a file request gives: the bytes, an error, or neither (a request it does not serve).
struct DictAnswer {
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

class DiskGetter {
public:
    DiskGetter(std::string root, std::string language);

    const std::string& root() const { return m_root; }
    const std::string& language() const { return m_language; }

    DictAnswer getDict(std::string_view language, std::string_view name) const;
    // True for data that starts with a zlib stream header.
    static bool isNewFormat(std::string_view data);

    static constexpr std::string_view descriptionFile = "language.json";
    static constexpr std::string_view weightsFile = "weights4.json.zlib";
    static constexpr std::string_view invalidAsset = "invalid asset";

private:
    std::string m_root;
    std::string m_language;
};

} // namespace lumavoce::lexical
