#pragma once

// Asks the window manager to activate a window the way a pager or task bar asks, which a window
// manager that prevents focus stealing honours where it may refuse the application's own
// request. Does nothing outside X11.
//
// Threads: GUI thread only.

class QWindow;

namespace lumavoce {

void askWindowManagerToActivate(QWindow& window);

} // namespace lumavoce
