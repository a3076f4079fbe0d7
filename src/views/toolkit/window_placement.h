#pragma once

// Where secondary windows and dialogs go on the desktop: over the window they belong to, inside
// the screen's available area, above it and with the keyboard focus. A window the window manager
// does not know to belong to another may open below it, where nobody sees it and its modality
// leaves the window above unresponsive.

#include <QRect>
#include <QSize>

class QWidget;

namespace lumavoce {

// A frame of `size` centred over `owner`, moved inside `available` (its top-left corner wins
// when the frame is larger than the area).
QRect centredFrame(QSize size, const QRect& owner, const QRect& available);

// Makes `window` transient for `owner`'s window, so the window manager keeps it above that one.
// Needs both to have native windows; does nothing when `owner` is null or the same window.
void makeTransientFor(QWidget& window, const QWidget* owner);

// Shows `window` centred over `owner` within the owner's screen, raised and activated.
void presentOver(QWidget& window, QWidget* owner);

} // namespace lumavoce
