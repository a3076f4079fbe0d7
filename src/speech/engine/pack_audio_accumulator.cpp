/*
 * Collects model output chunk by chunk and holds the rate and length limits that the chunk join
 * also uses. Every check precedes the first write, so a refused chunk leaves the earlier audio and
 * its rate intact.
 */
#include "speech/engine/pack_audio_accumulator.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

bool isAllowedPackSampleRate(double rate)
{
    return rate == 16000.0 || rate == 22050.0 || rate == 24000.0;
}

qsizetype maximumPackSamples(double rate)
{
    // At 22050 Hz this is 2,646,000 samples.
    return 120 * static_cast<qsizetype>(rate);
}

Status<OptionalSpeechFailure> PackAudioAccumulator::appendValidatedPackAudio(const QList<float>& chunk,
                                                                             double chunkRate,
                                                                             const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(OptionalSpeechFailure(CancellationError{}));
    const auto invalid = fail(OptionalSpeechFailure(OptionalSpeechError::invalidAudio));
    if (!isAllowedPackSampleRate(chunkRate))
        return invalid;
    if (sampleRate && *sampleRate != chunkRate)
        return invalid;
    if (chunk.isEmpty())
        return invalid;
    if (!std::all_of(chunk.cbegin(), chunk.cend(), [](float s) { return std::isfinite(s); }))
        return invalid;
    // The limit covers the running total, so a short chunk can still be refused; reaching the
    // limit exactly is accepted.
    if (samples.size() + chunk.size() > maximumPackSamples(chunkRate))
        return invalid;
    sampleRate = chunkRate;
    samples.append(chunk);
    return success();
}

} // namespace lumavoce
