#pragma once

#include <QHashFunctions>

namespace lumavoce {

// The Mandarin engine's own failures.
enum class ONNXMandarinError {
    notPrepared,
    assetsUnavailable, // the models folder or a file is missing
    unsafeAsset,       // a link, a non-regular file, a second hard link or a wrong size
    invalidAsset,      // a file that changed while it was read
    invalidAudio,
    audioLimitExceeded, // more than 120 s at 24 kHz
};

inline size_t qHash(ONNXMandarinError error, size_t seed = 0) noexcept
{
    return ::qHash(int(error), seed);
}

} // namespace lumavoce
