#pragma once

#include <QString>

#include <cstdint>

namespace lumavoce {

// Why the audio output refused a step.
enum class AudioOutputError : std::uint8_t {
    // The current default output could not be opened.
    activationFailed,
    // A buffer could not be queued.
    schedulingFailed,
};

// The diagnostic code of the failed step: "audio.activate" or "audio.schedule".
QString diagnosticCode(AudioOutputError error);
QString message(AudioOutputError error);

} // namespace lumavoce
