#include "views/playback/transport_seek.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumavoce {

double transportSliderUpperBound(double duration)
{
    if (!std::isfinite(duration))
        return 1;
    return std::max(duration, 1.0);
}

int transportSliderMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double milliseconds = std::round(seconds * 1000);
    constexpr double top = std::numeric_limits<int>::max();
    return milliseconds >= top ? std::numeric_limits<int>::max() : static_cast<int>(milliseconds);
}

double transportSliderSeconds(int milliseconds)
{
    return std::max(milliseconds, 0) / 1000.0;
}

void TransportSeek::begin(double playerElapsed)
{
    m_seekValue = playerElapsed;
    m_isSeeking = true;
}

void TransportSeek::move(double seconds)
{
    if (m_isSeeking)
        m_seekValue = seconds;
}

std::optional<double> TransportSeek::end()
{
    if (!m_isSeeking)
        return std::nullopt;
    m_isSeeking = false;
    return m_seekValue;
}

} // namespace lumavoce
