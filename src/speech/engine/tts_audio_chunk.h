#pragma once

#include <QList>

namespace lumavoce {

// The audio of one synthesised passage: mono 32-bit float samples, nominally within -1...1.
struct TTSAudioChunk {
    QList<float> samples;
    // Samples per second: 24000 for the Kokoro-family engines; the system voice and Piper voices
    // report their own rates, which the player converts.
    double sampleRate = 0;

    bool operator==(const TTSAudioChunk&) const = default;
};

} // namespace lumavoce
