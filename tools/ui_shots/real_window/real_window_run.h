#pragma once

// One run of the real-window screen set: its checks (each printed as "ok" or "FAIL"), its PNGs
// and the contrast it measures on the X server's pixels.

#include <QRect>
#include <QString>

class QWidget;

namespace lumavoce::realwindow {

// WCAG AA for body text: every text and control must reach it.
inline constexpr double minimumContrast = 4.5;

struct Run {
    QString outDir;
    int failures = 0;

    void check(bool holds, const QString& what);
    // A PNG of the whole screen as "real-<name>.png".
    void shot(const QString& name);
    // The contrast of a widget's area on screen (or `part` of it) against its own background.
    void contrast(const QWidget* widget, const QString& what, const QRect& part = {});
};

} // namespace lumavoce::realwindow
