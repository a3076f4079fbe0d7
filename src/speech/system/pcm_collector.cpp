/*
 * Joins the buffers of a request into one float list and hands that list over once, when the
 * collection ends. Each ending sets m_complete under the lock before returning, so buffers that
 * arrive later fall out at the first check.
 */
#include "speech/system/pcm_collector.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

std::optional<CollectedAudio> PCMCollector::append(const SynthesizedAudioBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_complete)
        return std::nullopt;
    if (buffer.frameLength <= 0) {
        m_complete = true;
        return CollectedAudio{std::move(m_samples), m_sampleRate.value_or(buffer.sampleRate)};
    }

    const double rate = buffer.sampleRate;
    // The first buffer fixes the rate for the whole request.
    if (!m_sampleRate) {
        // NaN compares false with both bounds, so without the finite test it would be accepted as
        // the rate.
        if (!std::isfinite(rate) || rate < minimumSampleRate || rate > maximumSampleRate) {
            m_complete = true;
            m_samples.clear();
            return CollectedAudio{{}, rate};
        }
        m_sampleRate = rate;
    } else if (rate != *m_sampleRate) {
        m_complete = true;
        m_samples.clear();
        return CollectedAudio{{}, *m_sampleRate};
    }

    if (buffer.floatSamples != nullptr) {
        const qsizetype start = m_samples.size();
        m_samples.resize(start + buffer.frameLength);
        std::copy(buffer.floatSamples, buffer.floatSamples + buffer.frameLength, m_samples.begin() + start);
    } else if (buffer.int16Samples != nullptr) {
        const qsizetype start = m_samples.size();
        m_samples.resize(start + buffer.frameLength);
        // Scales to the range from -1 up to just below 1: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        for (qsizetype index = 0; index < buffer.frameLength; ++index)
            m_samples[start + index] = float(buffer.int16Samples[index]) * (1.0f / 32768.0f);
    }

    // At 22050 Hz the limit is 2646000 samples; exactly that many still pass.
    const auto limit = qsizetype(*m_sampleRate * maximumSeconds);
    if (m_samples.size() > limit) {
        m_complete = true;
        m_samples.clear();
        return CollectedAudio{{}, *m_sampleRate};
    }
    return std::nullopt;
}

bool PCMCollector::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

} // namespace lumavoce
