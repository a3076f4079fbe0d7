#pragma once

// Sample operations applied to every piece of audio on its way to the output. Pure functions:
// callable from any thread. None fails: a refused conversion gives an empty list.

#include <QList>

namespace lumavoce {

// The player's working sample rate.
inline constexpr double playbackSampleRate = 24000;
// The longest silence added on either side of a segment.
inline constexpr double maximumPauseSeconds = 2;
// The longest audio a conversion produces.
inline constexpr double maximumResampledSeconds = 120;

// Linear interpolation from `sourceRate` to `targetRate`. Empty when a rate is invalid, the input
// is empty or not finite, or the output would be shorter than one sample or longer than 120 s.
// Equal rates give the input itself (shared, not copied).
QList<float> linearlyResampled(const QList<float>& samples, double sourceRate, double targetRate);

// 24000 Hz samples without their first `seconds` (clamped to the audio); NaN or infinite
// seconds leave the samples as they are.
QList<float> droppingLeadingSeconds(const QList<float>& samples, double seconds);

// 24000 Hz samples with silence before and after; each side is capped at 2 s, and a value that
// is not positive and finite adds nothing.
QList<float> paddedWithSilence(const QList<float>& samples, double before, double after);

// The silence one pause value adds: min(seconds, 2) when positive and finite, else 0.
double clampedPauseSeconds(double seconds);

} // namespace lumavoce
