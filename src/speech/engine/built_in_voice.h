#pragma once

// The one built-in neural English voice, and the resolver that maps any requested neural voice
// to it (the library store uses it to normalise the stored preferred voice).

#include "speech/engine/tts_voice.h"

#include <optional>

namespace lumavoce::KokoroEngine {

// "bf_emma", "Emma", "en-GB", offered by the neural English engine "kokoro.onnx.cpu.english".
TTSVoice builtInVoice();

// The built-in voice, whatever is asked for (also for none).
TTSVoice resolveVoice(const std::optional<QString>& voiceID);

} // namespace lumavoce::KokoroEngine
