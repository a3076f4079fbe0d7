#pragma once

// The start cue's player on Qt Multimedia: plays the chime's PCM from memory through the default
// output. Only the WAV layout the start cue writes is taken (a 44-byte RIFF header, 16-bit PCM,
// 24000 Hz, mono, a data chunk that fills the rest); anything else is refused.

#include "platform/audio/cue_player.h"

#include <QByteArray>

#include <optional>

namespace lumavoce {

// The PCM samples of `wav` when it has the start cue's layout.
std::optional<QByteArray> startCuePcm(const QByteArray& wav);

CuePlayerFactory qtCuePlayerFactory();

} // namespace lumavoce
