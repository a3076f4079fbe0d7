#include "playback/playback_rate.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

float snappedPlaybackRate(float rate)
{
    if (!std::isfinite(rate))
        return 1.0f;
    if (rate >= 1.25f)
        return 1.25f;
    if (rate <= 0.75f)
        return 0.75f;
    std::array<float, 6> ascending = playbackRateSteps;
    std::sort(ascending.begin(), ascending.end());
    float best = ascending.front();
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        // A later (higher) step must be clearly nearer: ties go to the slower rate.
        if (std::fabs(ascending[i] - rate) < std::fabs(best - rate) - 0.000001f)
            best = ascending[i];
    }
    return best;
}

} // namespace lumavoce
