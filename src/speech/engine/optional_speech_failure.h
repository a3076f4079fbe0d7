#pragma once

#include "foundation/cancellation.h"
#include "speech/engine/optional_speech_error.h"

#include <variant>

namespace lumavoce {

// What the shared pack helpers fail with: an OptionalSpeechError or the cancellation error.
using OptionalSpeechFailure = std::variant<OptionalSpeechError, CancellationError>;

} // namespace lumavoce
