/*
 * Checks the shape of a Piper result and levels a model run's samples. audioLevelGain measures
 * without changing anything, and applyGain then scales the same list in place.
 */
#include "speech/inference/model_output.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

Result<qsizetype, OptionalSpeechError> checkPiperOutputTensor(const std::vector<std::int64_t>& shape, qint64 sampleRate)
{
    const auto invalid = fail(OptionalSpeechError::invalidAudio);
    if (sampleRate != 16000 && sampleRate != 22050)
        return invalid;
    if (shape.size() != 4 || shape[0] != 1 || shape[1] != 1 || shape[2] != 1)
        return invalid;
    if (shape[3] < 1 || shape[3] > 120 * sampleRate)
        return invalid;
    return qsizetype(shape[3]);
}

std::optional<float> audioLevelGain(const QList<float>& samples)
{
    if (samples.isEmpty())
        return std::nullopt;
    float peak = 0;
    double sumOfSquares = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
        sumOfSquares += double(s) * double(s);
    }
    const double rms = std::sqrt(sumOfSquares / double(samples.size()));
    // A NaN sample slips past std::max but turns the sum into NaN, so the RMS test catches it.
    if (!(std::isfinite(peak) && peak > 0) || !(std::isfinite(rms) && rms > 0))
        return std::nullopt;
    // Peak 0.5 and RMS 0.1 allow 1.9 and 0.75, so the gain is 0.75.
    return float(std::min(0.95 / double(peak), 0.075 / rms));
}

Status<CancellationError> applyGain(QList<float>& samples, float gain, const CancellationToken& token)
{
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // Stopping here leaves the earlier samples already scaled, so a cancelled list must be
        // discarded.
        if (i % 4096 == 0 && token.isCancelled())
            return fail(CancellationError{});
        samples[i] *= gain;
    }
    return success();
}

} // namespace lumavoce
