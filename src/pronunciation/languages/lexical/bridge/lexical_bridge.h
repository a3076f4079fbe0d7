#pragma once

// The lexical bridge's word call: input checks without the lock, then under one mutex the one
// cached engine of the last (pack folder, language) pair, the library's pre-processing, the
// letter test, phonemizing, and the checks of the answer. Every refusal and every failure inside
// the library gives the same error answer, and a failed build keeps the previous engine.
//
// The process has one bridge (behind the C functions of lumavoce_goruut.h); tests make their
// own over a scripted library. Safe from any thread.

#include "pronunciation/languages/lexical/bridge/lexical_library.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace lumavoce::lexical {

class LexicalBridge {
public:
    explicit LexicalBridge(LexicalLibraryBuilder build);
    ~LexicalBridge();

    // The answer JSON text for one word (null pointers are refused).
    std::string word(const char* root, const char* language, const char* word);
    // Drops the cached engine; the next word call builds a new one.
    void release();

    // The process's bridge, over the espeak-ng library.
    static LexicalBridge& shared();

    static constexpr std::size_t maximumRootBytes = 4096;
    static constexpr std::size_t maximumWordCodePoints = 80;
    static constexpr std::size_t maximumWordBytes = 512;
    static constexpr std::size_t maximumPhonemeCodePoints = 256;

private:
    struct ForwardEngine {
        std::string key;
        std::unique_ptr<LexicalLibrary> library;
        std::set<char32_t> letters;
    };

    std::string wordLocked(const std::string& root, const std::string& language, const std::string& word);

    LexicalLibraryBuilder m_build;
    std::mutex m_mutex;
    std::unique_ptr<ForwardEngine> m_engine; // guarded by m_mutex
};

// The eight language names the bridge accepts, exactly as spelt.
bool isSupportedLexicalLanguage(std::string_view language);

} // namespace lumavoce::lexical
