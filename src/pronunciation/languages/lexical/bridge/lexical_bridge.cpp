#include "pronunciation/languages/lexical/bridge/lexical_bridge.h"

#include "pronunciation/languages/lexical/bridge/bridge_answer.h"
#include "pronunciation/languages/lexical/bridge/language_letters.h"
#include "pronunciation/languages/lexical/bridge/utf8_text.h"

#include <array>
#include <climits>
#include <cstdlib>

namespace lumavoce::lexical {

namespace {

// Absolute, with no ".", "..", empty or trailing component: the form realpath gives.
bool isLexicallyClean(const std::string& root)
{
    if (root == "/")
        return true;
    if (root.empty() || root.front() != '/' || root.back() == '/')
        return false;
    std::size_t start = 1;
    while (start <= root.size()) {
        const std::size_t end = std::min(root.find('/', start), root.size());
        const std::string_view component(root.data() + start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool isCanonicalRoot(const std::string& root)
{
    if (!isLexicallyClean(root))
        return false;
    char* resolved = ::realpath(root.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const bool same = root == resolved;
    std::free(resolved);
    return same;
}

} // namespace

bool isSupportedLexicalLanguage(std::string_view language)
{
    static constexpr std::array<std::string_view, 8> names{"Spanish", "French", "Italian", "Portuguese",
                                                           "Hindi",   "Dutch",  "German",  "Ukrainian"};
    for (const std::string_view name : names) {
        if (name == language)
            return true;
    }
    return false;
}

LexicalBridge::LexicalBridge(LexicalLibraryBuilder build)
    : m_build(std::move(build))
{
}

LexicalBridge::~LexicalBridge() = default;

std::string LexicalBridge::word(const char* root, const char* language, const char* word)
{
    if (root == nullptr || language == nullptr || word == nullptr)
        return errorAnswer();
    const std::string rootText(root);
    const std::string languageText(language);
    const std::string wordText(word);
    if (!isSupportedLexicalLanguage(languageText))
        return errorAnswer();
    if (rootText.empty() || rootText.front() != '/' || rootText.size() > maximumRootBytes)
        return errorAnswer();
    const std::optional<std::u32string> letters = decodeUtf8(wordText);
    if (!letters || letters->empty() || letters->size() > maximumWordCodePoints || wordText.size() > maximumWordBytes)
        return errorAnswer();
    if (!isCanonicalRoot(rootText))
        return errorAnswer();

    std::lock_guard lock(m_mutex);
    try {
        return wordLocked(rootText, languageText, wordText);
    } catch (...) {
        return errorAnswer();
    }
}

std::string LexicalBridge::wordLocked(const std::string& root, const std::string& language, const std::string& word)
{
    const std::string key = root + "|" + language;
    if (!m_engine || m_engine->key != key) {
        auto files = std::make_shared<const DiskGetter>(root, language);
        const DictAnswer description = files->getDict(language, DiskGetter::descriptionFile);
        if (description.error || !description.bytes)
            return errorAnswer();
        std::optional<std::set<char32_t>> letters = languageLetters(*description.bytes);
        if (!letters)
            return errorAnswer();
        std::unique_ptr<LexicalLibrary> library = m_build(files);
        if (!library)
            return errorAnswer();
        m_engine = std::make_unique<ForwardEngine>(ForwardEngine{key, std::move(library), std::move(*letters)});
    }

    const std::string normalized = m_engine->library->preprocess(language, word);
    const std::optional<std::u32string> normalizedLetters = decodeUtf8(normalized);
    if (!normalizedLetters)
        return errorAnswer();
    for (const char32_t c : *normalizedLetters) {
        if (!m_engine->letters.contains(c))
            return errorAnswer();
    }

    std::string consumed;
    std::string phonemes;
    for (const PieceGroup& group : m_engine->library->phonemize(language, normalized)) {
        int phonemePieces = 0;
        for (const WordPiece& piece : group) {
            if (piece.value != 0) {
                ++phonemePieces;
                const std::size_t first = piece.text.find_first_not_of('_');
                if (first != std::string::npos)
                    phonemes += piece.text.substr(first, piece.text.find_last_not_of('_') - first + 1);
            } else {
                std::string_view source = piece.text;
                if (!source.empty() && source.back() == ' ')
                    source.remove_suffix(1);
                consumed += source;
            }
        }
        if (phonemePieces != 1)
            return errorAnswer();
    }
    if (consumed != normalized || phonemes.empty() || decodeUtf8Leniently(phonemes).size() > maximumPhonemeCodePoints)
        return errorAnswer();
    return successAnswer(consumed, normalized, phonemes);
}

void LexicalBridge::release()
{
    std::lock_guard lock(m_mutex);
    m_engine.reset();
}

} // namespace lumavoce::lexical
