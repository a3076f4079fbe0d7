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
    // Set when the primary is known not to read the book (no voice reads its language): a failure
    // of the primary is then told in these words.
    std::optional<QString> unreadableReason;
};

} // namespace lumavoce
