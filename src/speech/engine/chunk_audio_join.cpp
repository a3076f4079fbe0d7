/*
 * Measures the silence at the seam of two audio parts and splices them with enough zeros to make
 * up the pause. The join first validates rates and samples, then scans backwards from the end of
 * the first part and forwards from the start of the second, and finally copies the kept ranges
 * around the zeros. The scan relies on that validation: it derives its window sizes from the rate
 * and does not check for non-finite samples itself.
 */
#include "speech/engine/chunk_audio_join.h"

#include "speech/engine/pack_audio_accumulator.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

constexpr float silenceThreshold = 0.0005f;

bool isSound(float sample)
{
    return std::fabs(sample) > silenceThreshold;
}

} // namespace

std::pair<qsizetype, qsizetype> SpeechBenchmark::edgeSilence(const QList<float>& samples, Edge edge, double rate)
{
    const qsizetype n = samples.size();
    // A part without sound, or an empty one, is kept whole and counts entirely as pause.
    if (std::none_of(samples.cbegin(), samples.cend(), isSound))
        return {0, n};

    // Fractions round up: at 22050 Hz the window is 221 samples and the guard 662.
    const qsizetype window = std::max<qsizetype>(1, static_cast<qsizetype>(std::ceil(0.01 * rate)));
    const auto guard = static_cast<qsizetype>(std::ceil(0.03 * rate));
    // One second of samples. When sound starts beyond it, the keep value is that full second,
    // which exceeds the pause, so no zeros are added.
    const auto scanLimit = static_cast<qsizetype>(rate);
    const qsizetype limit = std::min(n, scanLimit);
    // Offsets count inwards from the chosen edge, so one loop serves both directions.
    const auto at = [&](qsizetype offset) { return samples[edge == Edge::start ? offset : n - 1 - offset]; };
    const double threshold = static_cast<double>(silenceThreshold);

    qsizetype e = 0;
    while (e < limit) {
        const qsizetype length = std::min(window, limit - e);
        float peak = 0;
        double sumOfSquares = 0;
        for (qsizetype k = e; k < e + length; ++k) {
            const float s = at(k);
            peak = std::max(peak, std::fabs(s));
            sumOfSquares += static_cast<double>(s) * static_cast<double>(s);
        }
        const double rms = std::sqrt(sumOfSquares / static_cast<double>(length));
        if (static_cast<double>(peak) > threshold || rms > threshold) {
            qsizetype first = e;
            while (first < e + length && !isSound(at(first)))
                ++first;
            // The guard is measured from the window's start, not from the first sound. At 22050 Hz
            // with the first sound at offset 2300, the window starts at 2210, trim is 1548 and
            // keep is 752.
            const qsizetype trim = std::max<qsizetype>(0, e - guard);
            return {trim, first - trim};
        }
        e += length;
    }
    // Silence up to the scan limit (sound lies further in): nothing is trimmed.
    return {0, limit};
}

Result<TTSAudioChunk, OptionalSpeechFailure> SpeechBenchmark::joinChunkAudio(const QList<float>& first,
                                                                             const QList<float>& second,
                                                                             double firstRate, double secondRate,
                                                                             const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(OptionalSpeechFailure(CancellationError{}));
    const auto invalid = fail(OptionalSpeechFailure(OptionalSpeechError::invalidAudio));
    // Comes before the limit and the edge scans, which depend on the rate. The second rate needs
    // only the equality test.
    if (!std::isfinite(firstRate) || !isAllowedPackSampleRate(firstRate) || secondRate != firstRate)
        return invalid;
    const qsizetype longest = maximumPackSamples(firstRate);
    for (const QList<float>* part : {&first, &second}) {
        if (part->isEmpty() || part->size() > longest)
            return invalid;
        if (!std::all_of(part->cbegin(), part->cend(), [](float s) { return std::isfinite(s); }))
            return invalid;
    }

    const auto [trim1, keep1] = edgeSilence(first, Edge::end, firstRate);
    const auto [trim2, keep2] = edgeSilence(second, Edge::start, firstRate);
    const auto pause = static_cast<qsizetype>(std::round(0.2 * firstRate));
    // With 752 silent samples kept on each side at 22050 Hz, 4410 - 752 - 752 gives 2906 zeros.
    // Longer kept silence gives none and is not shortened.
    const qsizetype zeros = std::max<qsizetype>(0, pause - keep1 - keep2);
    const qsizetype kept1 = first.size() - trim1;
    const qsizetype kept2 = second.size() - trim2;
    // Two parts of 70 s each pass the check above, yet their joined length is refused here.
    if (kept1 <= 0 || kept2 <= 0 || kept1 + zeros + kept2 > longest)
        return invalid;

    if (token.isCancelled())
        return fail(OptionalSpeechFailure(CancellationError{}));
    TTSAudioChunk joined;
    joined.sampleRate = firstRate;
    joined.samples.reserve(kept1 + zeros + kept2);
    joined.samples.append(first.first(kept1));
    joined.samples.resize(kept1 + zeros, 0.0f);
    joined.samples.append(second.sliced(trim2));
    return joined;
}

} // namespace lumavoce
