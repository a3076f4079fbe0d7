#pragma once

// The engines that read one book: the primary engine, the one the player switches to when the
// primary fails, and a notice the reader shows about the choice.

#include "speech/engine/tts_engine.h"

#include <QString>

#include <optional>

namespace lumavoce {

struct SpeechEngineChoice {
    TTSEngineRef primary;
    TTSEngineRef fallback;
    std::optional<QString> notice;
};

} // namespace lumavoce
