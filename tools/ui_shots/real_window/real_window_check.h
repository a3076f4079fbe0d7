#pragma once

// What the real-window screen set measures on the X server's own pixels and windows: colour
// contrast of a sampled area, and the window manager's stacking and the desktop's pointer and
// keys (through xprop and xdotool).

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace lumavoce::realwindow {

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& first, const QColor& second);

// The area's background (its most common colour) and the contrast of the pixel that stands out
// most from it: the ink of the text or symbol drawn there.
struct SampledContrast {
    QColor background;
    QColor ink;
    double ratio = 1;
};
SampledContrast sampleContrast(const QImage& area);

// The screen's pixels as the X server has them, in global coordinates.
QImage screenPixels(const QRect& area = {});

// The client windows from bottom to top (_NET_CLIENT_LIST_STACKING of the root window).
QList<quint64> stackingOrder();

// A property of a window as the X server holds it (xprop's text for it), empty when unset.
QString windowProperty(quint64 window, const QString& name);

// A click of the left button at a global position, and keys to the focused window.
bool click(const QPoint& global);
bool pressKeys(const QString& keys);
bool typeText(const QString& text);

// Processes events until `done` holds or `milliseconds` have passed; whether it holds.
bool waitFor(const std::function<bool()>& done, int milliseconds);

} // namespace lumavoce::realwindow
