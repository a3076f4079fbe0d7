#pragma once

// The playback-rate steps the player offers, and the snapping of any requested rate to them.

#include <array>

namespace lumavoce {

// Fastest first, as the controls list them.
inline constexpr std::array<float, 6> playbackRateSteps{1.25f, 1.15f, 1.0f, 0.85f, 0.8f, 0.75f};

// The nearest step; ties (within 0.000001) go to the lower rate, NaN and infinity to 1.0.
float snappedPlaybackRate(float rate);

} // namespace lumavoce
