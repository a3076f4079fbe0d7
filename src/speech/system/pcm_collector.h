#pragma once

// Collects the PCM buffers of one system-voice request into mono float samples.
//
// Shared between the synthesiser's thread (append) and the GUI thread; every operation runs
// entirely under the collector's own lock, and nothing else is acquired while it is held.

#include "platform/synth/system_speech_synthesizer.h"

#include <QList>

#include <mutex>
#include <optional>

namespace lumavoce {

struct CollectedAudio {
    // Empty when the collection ended without usable audio.
    QList<float> samples;
    double sampleRate = 0;

    bool operator==(const CollectedAudio&) const = default;
};

class PCMCollector {
public:
    // A request whose audio runs longer than this ends without audio.
    static constexpr double maximumSeconds = 120;
    static constexpr double minimumSampleRate = 8000;
    static constexpr double maximumSampleRate = 192000;

    // Adds one buffer. Reports the collection's result once, when it ends: at the end marker
    // (frame length 0) with everything collected, or with no samples when the audio passes
    // maximumSeconds, when the first buffer's rate is not finite or outside the accepted range,
    // or when a later buffer's rate differs from the first (samples at two rates cannot share
    // one chunk). After that it adds nothing and reports nothing.
    std::optional<CollectedAudio> append(const SynthesizedAudioBuffer& buffer);

    bool isComplete() const;

private:
    mutable std::mutex m_mutex;
    QList<float> m_samples;
    std::optional<double> m_sampleRate;
    bool m_complete = false;
};

} // namespace lumavoce
