#include "views/reader/desktop_scroll_intent.h"

#include <cmath>

namespace lumavoce {

bool DesktopScrollIntent::scroll(QPointF delta, bool began, double time)
{
    if (began || time - m_lastEventTime > gestureGapSeconds) {
        m_translation = {};
        m_detached = false;
    }
    m_lastEventTime = time;
    m_translation += delta;
    const double x = m_translation.x();
    const double y = m_translation.y();
    if (m_detached || !std::isfinite(x) || !std::isfinite(y) || std::abs(y) < threshold
        || verticalDominance * std::abs(x) > std::abs(y))
        return false;
    m_detached = true;
    return true;
}

} // namespace lumavoce
