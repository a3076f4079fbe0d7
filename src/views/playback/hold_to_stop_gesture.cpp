#include "views/playback/hold_to_stop_gesture.h"

#include <cmath>

namespace lumavoce {

void HoldToStopGesture::press(QPointF at)
{
    m_origin = at;
    m_pressed = true;
    m_armed = true;
    m_fired = false;
}

void HoldToStopGesture::move(QPointF at)
{
    if (!m_armed)
        return;
    const QPointF delta = at - m_origin;
    if (std::hypot(delta.x(), delta.y()) > moveTolerance)
        m_armed = false;
}

bool HoldToStopGesture::fire()
{
    if (!m_armed)
        return false;
    m_armed = false;
    m_fired = true;
    return true;
}

HoldToStopGesture::Release HoldToStopGesture::release()
{
    if (!m_pressed)
        return Release::none;
    const bool fired = m_fired;
    m_pressed = false;
    m_armed = false;
    m_fired = false;
    return fired ? Release::swallowed : Release::click;
}

} // namespace lumavoce
