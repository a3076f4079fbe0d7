#include "library/order/playback_time.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

QString formattedPlaybackTime(double seconds)
{
    // Clamped before the conversion: a double beyond the integer's range would make it undefined.
    constexpr double largest = 9.0e18;
    if (!(seconds >= 0) || std::isinf(seconds))
        seconds = 0;
    const qint64 whole = qint64(std::min(seconds, largest));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                             static_cast<long long>((whole / 60) % 60), static_cast<long long>(whole % 60));
}

} // namespace lumavoce
