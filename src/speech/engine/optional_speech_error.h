#pragma once

// OptionalSpeechError: the error vocabulary of the optional-language machinery (pack definitions,
// pack engines and front ends, file and inference helpers, the engine factory). It carries no
// message of its own: at the engine boundary it becomes a SpeechFailureReason by a fixed table.

#include "speech/engine/speech_failure_reason.h"

#include <QHashFunctions>

#include <cstdint>

namespace lumavoce {

enum class OptionalSpeechError : std::uint8_t {
    invalidSelection,
    notPrepared,
    unsafeAsset,
    invalidAsset,
    unsupportedText,
    unsupportedPhone,
    invalidChunks,
    incompatibleModel,
    runtimeFailure,
    invalidAudio,
    invalidRate,
};

SpeechFailureReason failureReason(OptionalSpeechError error);

inline size_t qHash(OptionalSpeechError error, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<std::uint8_t>(error), seed);
}

} // namespace lumavoce
