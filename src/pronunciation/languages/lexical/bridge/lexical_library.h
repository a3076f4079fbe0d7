#pragma once

// What the lexical bridge asks of the lexical phonemizer library: a word pre-processing step
// and a word phonemizer, built over the file access of one (pack folder, language) pair.
// Failures inside the library are thrown; the bridge catches every one of them.

#include "pronunciation/languages/lexical/bridge/disk_getter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumavoce::lexical {

// One piece of a phonemized word: source text (value 0) or a phoneme piece (any other value).
struct WordPiece {
    std::string text;
    std::uint32_t value = 0;
};

// The pieces of one step of the library's answer, in the library's own order.
using PieceGroup = std::vector<WordPiece>;

class LexicalLibrary {
public:
    virtual ~LexicalLibrary() = default;
    // The word as the phonemizer reads it (normalised).
    virtual std::string preprocess(const std::string& language, const std::string& word) = 0;
    // The pieces of a pre-processed word, in order.
    virtual std::vector<PieceGroup> phonemize(const std::string& language, const std::string& normalized) = 0;
};

// Builds the library over its file access; it requests its files through `files` only.
using LexicalLibraryBuilder = std::function<std::unique_ptr<LexicalLibrary>(std::shared_ptr<const DiskGetter> files)>;

} // namespace lumavoce::lexical
