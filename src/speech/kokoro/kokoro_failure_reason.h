#pragma once

// The classification shared by the Kokoro-family engines: OptionalSpeechError,
// NativeEnglishPhonemizerError, ONNXKokoroError and SpeechError by their tables, anything else
// (cancellation, file and JSON errors) unknownEngineFailure.

#include "speech/engine/engine_error.h"
#include "speech/engine/speech_failure_reason.h"

namespace lumavoce {

SpeechFailureReason kokoroFailureReason(const EngineError& error);

} // namespace lumavoce
