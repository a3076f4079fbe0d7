#pragma once

// PackAudioAccumulator: the audio of one synthesis call of a neural engine, collected chunk by
// chunk (one chunk per model output, in order). It belongs to that call and is never shared.

#include "foundation/cancellation.h"
#include "speech/engine/optional_speech_failure.h"

#include <QList>

#include <optional>

namespace lumavoce {

struct PackAudioAccumulator {
    QList<float> samples;
    // The rate of the first accepted chunk.
    std::optional<double> sampleRate;

    // Appends one chunk after checking, in order: cancellation; a rate of exactly 16000, 22050 or
    // 24000 Hz that equals the rate of earlier chunks; at least one sample; finite samples; at
    // most 120 s in all. Any audio rule breach is OptionalSpeechError::invalidAudio, and a failed
    // call leaves the accumulator unchanged.
    Status<OptionalSpeechFailure> appendValidatedPackAudio(const QList<float>& chunk, double chunkRate,
                                                           const CancellationToken& token);
};

// True for the rates the neural engines may produce: 16000, 22050 and 24000 Hz.
bool isAllowedPackSampleRate(double rate);

// The most samples one synthesis call may hold at `rate` (120 s).
qsizetype maximumPackSamples(double rate);

} // namespace lumavoce
