#pragma once

// The play and pause button's press: a click toggles, a hold of 0.65 seconds stops. The hold
// is armed by the press, given up once the pointer strays more than 20 points from where it
// went down, and when it fires it takes the release, so the same press never also toggles.
// Timing belongs to the caller (a single-shot timer started at the press); this type only
// keeps the press's state.

#include <QPointF>

namespace lumavoce {

class HoldToStopGesture {
public:
    static constexpr int holdMilliseconds = 650;
    static constexpr double moveTolerance = 20;

    enum class Release {
        // No press is under way.
        none,
        // A plain click: the button's own action runs.
        click,
        // The hold fired during this press: the release does nothing.
        swallowed,
    };

    void press(QPointF at);
    // A move of the pressed pointer; past the tolerance the hold is given up for this press.
    void move(QPointF at);
    // The hold time has passed: true when the stop must run now.
    bool fire();
    Release release();

    bool isPressed() const { return m_pressed; }
    bool isArmed() const { return m_armed; }

private:
    QPointF m_origin;
    bool m_pressed = false;
    bool m_armed = false;
    bool m_fired = false;
};

} // namespace lumavoce
