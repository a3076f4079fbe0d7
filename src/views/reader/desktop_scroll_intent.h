#pragma once

// Whether a scroll gesture over the reader is deliberate. Scroll deltas are summed per gesture
// (a gesture begins with a begin phase or after more than 0.25 s without scrolling); it becomes
// intentional, once, when the summed vertical movement reaches 44 points and clearly dominates
// the horizontal one. Up and down count alike and cancel each other out within a gesture.

#include <QPointF>

namespace lumavoce {

class DesktopScrollIntent {
public:
    static constexpr double gestureGapSeconds = 0.25;
    static constexpr double threshold = 44;
    static constexpr double verticalDominance = 1.2;

    // One scroll event at `time` (seconds, monotonic), its delta already in points. True exactly
    // when this event makes the current gesture intentional.
    bool scroll(QPointF delta, bool began, double time);

    QPointF translation() const { return m_translation; }
    double lastEventTime() const { return m_lastEventTime; }
    bool detached() const { return m_detached; }

private:
    QPointF m_translation;
    double m_lastEventTime = 0;
    bool m_detached = false;
};

} // namespace lumavoce
