/*
 * Decides whether a colour stands out enough to be shown, and hashes colours and runs in step with
 * their equality, so that equal values land in the same bucket of a hash container.
 */
#include "documents/colors/reader_text_color.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

bool isUnitComponent(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

// -0 equals 0, so both must hash alike.
double hashable(double value)
{
    return value == 0.0 ? 0.0 : value;
}

} // namespace

bool ReaderTextColor::isDistinct() const
{
    if (!isUnitComponent(red) || !isUnitComponent(green) || !isUnitComponent(blue) || !isUnitComponent(alpha))
        return false;
    if (!(alpha > 0.0))
        return false;
    // The spread of the components measures distance from grey: 0.50, 0.52, 0.53 spreads 0.03 and
    // is refused, while 0.50, 0.52, 0.56 spreads 0.06 and passes.
    const double highest = std::max({red, green, blue});
    const double lowest = std::min({red, green, blue});
    return highest - lowest > 0.04;
}

size_t qHash(const ReaderTextColor& color, size_t seed) noexcept
{
    return qHashMulti(seed, hashable(color.red), hashable(color.green), hashable(color.blue), hashable(color.alpha));
}

size_t qHash(const ReaderTextColorRun& run, size_t seed) noexcept
{
    return qHashMulti(seed, run.range, run.color);
}

} // namespace lumavoce
