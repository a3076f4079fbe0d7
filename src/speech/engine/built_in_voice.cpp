/*
 * Builds the same fixed voice record on each call; the resolver ignores its argument, so it cannot
 * fail.
 */
#include "speech/engine/built_in_voice.h"

namespace lumavoce::KokoroEngine {

TTSVoice builtInVoice()
{
    return TTSVoice{QStringLiteral("bf_emma"), QStringLiteral("Emma"), QStringLiteral("en-GB"),
                    QStringLiteral("kokoro.onnx.cpu.english")};
}

TTSVoice resolveVoice(const std::optional<QString>&)
{
    return builtInVoice();
}

} // namespace lumavoce::KokoroEngine
