#pragma once

// Turns the node's 24000 Hz mono float stream into what an output device takes: another rate
// (linear interpolation), more channels (the mono sample on every channel) and integer samples
// (clamped to full scale, never wrapped).

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

namespace lumavoce {

enum class SampleEncoding : std::uint8_t { float32, int16, int32, uint8 };

struct OutputLayout {
    int sampleRate = 24000;
    int channels = 1;
    SampleEncoding encoding = SampleEncoding::float32;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool operator==(const OutputLayout&) const = default;
};

// Writes one sample, clamped to [-1, 1] first.
void encodeSample(float sample, SampleEncoding encoding, char* out);

class SampleConverter {
public:
    // Fills `count` source frames (24000 Hz mono).
    using Source = std::function<void(float* frames, qsizetype count)>;

    SampleConverter(int sourceRate, OutputLayout layout);

    const OutputLayout& layout() const { return m_layout; }
    // Writes `frames` output frames to `out` (frames × bytesPerFrame bytes), pulling from `source`
    // only as many frames as they span.
    void convert(const Source& source, char* out, qsizetype frames);
    // Source frames pulled so far.
    qint64 pulledFrames() const { return m_pulled; }

private:
    int m_sourceRate;
    OutputLayout m_layout;
    double m_step;
    // Source samples from the one under the read position on; the read position lies in
    // [m_window[0], m_window[1]) at fraction m_phase.
    std::vector<float> m_window;
    double m_phase = 0;
    qint64 m_pulled = 0;
    std::vector<float> m_scratch;
};

} // namespace lumavoce
