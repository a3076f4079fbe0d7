#include "speech/engine/optional_speech_error.h"

#include <array>

namespace lumavoce {

SpeechFailureReason failureReason(OptionalSpeechError error)
{
    using R = SpeechFailureReason;
    // Indexed by the error's position; two asset cases share assetsInvalid.
    static constexpr std::array<R, 11> table{
        R::unsupportedVoice,           // invalidSelection
        R::assetsUnavailable,          // notPrepared
        R::assetsInvalid,              // unsafeAsset
        R::assetsInvalid,              // invalidAsset
        R::unsupportedText,            // unsupportedText
        R::unsupportedPronunciation,   // unsupportedPhone
        R::pronunciationInvalidOutput, // invalidChunks
        R::modelIncompatible,          // incompatibleModel
        R::synthesisRuntimeFailure,    // runtimeFailure
        R::synthesisInvalidOutput,     // invalidAudio
        R::invalidRate,                // invalidRate
    };
    return table[static_cast<std::size_t>(error)];
}

} // namespace lumavoce
