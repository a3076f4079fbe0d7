/*
 * Converts, trims and pads lists of float samples. Resampling checks its rates, lengths and
 * samples before it allocates, and the other functions work at the fixed playback rate and turn
 * seconds into whole samples by truncation. Where nothing would change, the input list is returned
 * as it is.
 */
#include "playback/audio_shaping.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

QList<float> linearlyResampled(const QList<float>& samples, double sourceRate, double targetRate)
{
    // The negated form also refuses a NaN source rate, as each comparison with NaN is false.
    if (!(std::isfinite(sourceRate) && sourceRate > 0) || !std::isfinite(targetRate) || targetRate < 1
        || targetRate > 192000 || samples.isEmpty())
        return {};
    const qsizetype inputLength = samples.size();
    const double outputLength = targetRate * double(inputLength) / sourceRate;
    if (!std::isfinite(outputLength) || outputLength < 1 || outputLength > maximumResampledSeconds * targetRate)
        return {};
    if (std::any_of(samples.cbegin(), samples.cend(), [](float sample) { return !std::isfinite(sample); }))
        return {};
    if (sourceRate == targetRate)
        return samples;

    const auto count = qsizetype(std::trunc(outputLength));
    QList<float> output;
    output.resize(count);
    const float* input = samples.constData();
    float* out = output.data();
    for (qsizetype j = 0; j < count; ++j) {
        // Output sample j lies at this fractional input index. From 16000 to 24000 Hz, j = 1 gives
        // 0.667, so the result is one third of input[0] and two thirds of input[1].
        const double position = sourceRate * double(j) / targetRate;
        const qsizetype i0 = std::min<qsizetype>(inputLength - 1, qsizetype(std::trunc(position)));
        // Past the last input sample both indices are the same, so the final value is held instead
        // of reading beyond the end.
        const qsizetype i1 = std::min<qsizetype>(inputLength - 1, i0 + 1);
        const auto fraction = float(position - double(i0));
        out[j] = (1.0f - fraction) * input[i0] + fraction * input[i1];
    }
    return output;
}

QList<float> droppingLeadingSeconds(const QList<float>& samples, double seconds)
{
    if (!std::isfinite(seconds))
        return samples;
    const double duration = double(samples.size()) / playbackSampleRate;
    const double clamped = std::clamp(seconds, 0.0, duration);
    // Half a second drops 12000 samples. The bound by size guards against rounding in the division
    // and multiplication above.
    const auto dropped = std::min<qsizetype>(samples.size(), qsizetype(std::trunc(clamped * playbackSampleRate)));
    if (dropped == 0)
        return samples;
    return samples.mid(dropped);
}

double clampedPauseSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, maximumPauseSeconds) : 0.0;
}

QList<float> paddedWithSilence(const QList<float>& samples, double before, double after)
{
    const auto leading = qsizetype(std::trunc(clampedPauseSeconds(before) * playbackSampleRate));
    const auto trailing = qsizetype(std::trunc(clampedPauseSeconds(after) * playbackSampleRate));
    if (leading == 0 && trailing == 0)
        return samples;
    QList<float> padded;
    padded.reserve(leading + samples.size() + trailing);
    padded.resize(leading, 0.0f);
    padded.append(samples);
    padded.resize(padded.size() + trailing, 0.0f);
    return padded;
}

} // namespace lumavoce
