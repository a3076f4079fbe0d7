#include "platform/audio/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumavoce {

int OutputLayout::bytesPerSample() const
{
    switch (encoding) {
    case SampleEncoding::float32:
    case SampleEncoding::int32:
        return 4;
    case SampleEncoding::int16:
        return 2;
    case SampleEncoding::uint8:
        return 1;
    }
    return 4;
}

void encodeSample(float sample, SampleEncoding encoding, char* out)
{
    // NaN reads as silence; everything else is clamped before scaling so that it never wraps.
    const double v = std::isnan(sample) ? 0.0 : std::clamp(double(sample), -1.0, 1.0);
    switch (encoding) {
    case SampleEncoding::float32: {
        const float f = float(v);
        std::memcpy(out, &f, sizeof f);
        return;
    }
    case SampleEncoding::int16: {
        const auto s = qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
        std::memcpy(out, &s, sizeof s);
        return;
    }
    case SampleEncoding::int32: {
        const auto s = qint32(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(out, &s, sizeof s);
        return;
    }
    case SampleEncoding::uint8: {
        const auto s = quint8(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L));
        std::memcpy(out, &s, sizeof s);
        return;
    }
    }
}

SampleConverter::SampleConverter(int sourceRate, OutputLayout layout)
    : m_sourceRate(sourceRate)
    , m_layout(layout)
    , m_step(double(sourceRate) / double(std::max(1, layout.sampleRate)))
{
    // The first read position sits on silence before the stream's first sample.
    m_window.push_back(0.0f);
}

void SampleConverter::convert(const Source& source, char* out, qsizetype frames)
{
    if (frames <= 0)
        return;
    const int sampleBytes = m_layout.bytesPerSample();
    const int channels = std::max(1, m_layout.channels);
    const auto emit = [&](qsizetype frame, float value) {
        char* at = out + frame * sampleBytes * channels;
        for (int c = 0; c < channels; ++c)
            encodeSample(value, m_layout.encoding, at + c * sampleBytes);
    };

    if (m_layout.sampleRate == m_sourceRate) {
        m_scratch.resize(std::size_t(frames));
        source(m_scratch.data(), frames);
        m_pulled += frames;
        for (qsizetype i = 0; i < frames; ++i)
            emit(i, m_scratch[std::size_t(i)]);
        return;
    }

    // The last output frame reads between window[floor(p)] and window[floor(p) + 1].
    const double last = m_phase + double(frames - 1) * m_step;
    const auto needed = qsizetype(std::floor(last)) + 2;
    const auto have = qsizetype(m_window.size());
    if (needed > have) {
        const qsizetype more = needed - have;
        m_window.resize(std::size_t(needed));
        source(m_window.data() + have, more);
        m_pulled += more;
    }
    for (qsizetype i = 0; i < frames; ++i) {
        const double p = m_phase + double(i) * m_step;
        const auto index = std::size_t(p);
        const double fraction = p - double(index);
        const float a = m_window[index];
        const float b = m_window[index + 1];
        emit(i, float(a + (b - a) * fraction));
    }
    const double end = m_phase + double(frames) * m_step;
    const auto consumed = std::min(std::size_t(end), m_window.size() - 1);
    m_window.erase(m_window.begin(), m_window.begin() + std::ptrdiff_t(consumed));
    m_phase = end - double(consumed);
}

} // namespace lumavoce
