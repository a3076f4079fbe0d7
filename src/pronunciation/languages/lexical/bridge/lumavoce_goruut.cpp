#include "pronunciation/languages/lexical/bridge/lumavoce_goruut.h"

#include "pronunciation/languages/lexical/bridge/espeak_lexical_library.h"
#include "pronunciation/languages/lexical/bridge/lexical_bridge.h"

#include <cstdlib>
#include <cstring>

namespace lumavoce::lexical {

LexicalBridge& LexicalBridge::shared()
{
    // Lives until the process exits; its engine cache is the one the C functions share.
    static LexicalBridge* bridge = new LexicalBridge(makeEspeakLexicalLibrary);
    return *bridge;
}

} // namespace lumavoce::lexical

extern "C" char* LumavoceGoruutWord(const char* root, const char* language, const char* word)
{
    const std::string answer = lumavoce::lexical::LexicalBridge::shared().word(root, language, word);
    auto* text = static_cast<char*>(std::malloc(answer.size() + 1));
    if (text == nullptr)
        return nullptr;
    std::memcpy(text, answer.c_str(), answer.size() + 1);
    return text;
}

extern "C" void LumavoceGoruutFree(char* text)
{
    std::free(text);
}

extern "C" void LumavoceGoruutRelease(void)
{
    lumavoce::lexical::LexicalBridge::shared().release();
}
