#pragma once

// The classification shared by the Kokoro-family engines: OptionalSpeechError,
// NativeEnglishPhonemizerError, ONNXKokoroError and SpeechError by their tables; the session's
// file error for a Kokoro model that is not there voiceNotInstalled (on Linux the model is
// downloaded only on request); anything else (cancellation, other file and JSON errors)
// unknownEngineFailure.

#include "speech/engine/engine_error.h"
#include "speech/engine/speech_failure_reason.h"

namespace lumavoce {

SpeechFailureReason kokoroFailureReason(const EngineError& error);

} // namespace lumavoce
