#pragma once

// SpeechError: the generic error any engine may raise. The order of the cases is fixed: the
// default failure classification maps each case to the failure reason at the same position.

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace lumavoce {

enum class SpeechError : std::uint8_t {
    noVoice,
    noAudio,
    tooLong,
    unavailable,
};

// The user-facing description of the case.
QString message(SpeechError error);

inline size_t qHash(SpeechError error, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<std::uint8_t>(error), seed);
}

} // namespace lumavoce
