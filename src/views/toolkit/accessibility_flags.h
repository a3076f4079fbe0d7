#pragma once

// The accessibility settings the views honour, read once when asked and injectable for tests:
// a screen reader is running (QAccessible::isActive), motion is reduced (the desktop portal's
// animation setting turned off; a desktop without one keeps animations on), transparency is
// reduced (no Linux desktop offers the setting: always off).

namespace lumavoce {

struct AccessibilityFlags {
    bool screenReader = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool operator==(const AccessibilityFlags&) const = default;

    // What the running desktop says now. Asks the settings portal over the session bus with a
    // short timeout, so call it once per view, not per frame.
    static AccessibilityFlags system();
};

} // namespace lumavoce
