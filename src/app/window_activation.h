#pragma once

// Brings a window to the user: out of its minimised state, above the others and with the keyboard
// focus, also when the request comes from another process (a file opened from the file manager
// while the application runs). Under X11 a window manager that prevents focus stealing may refuse
// the application's own activation request; the window is then also asked for the way a pager or
// task bar asks, which the window manager honours.
//
// Threads: GUI thread only.

class QWidget;

namespace lumavoce {

void activateFromOutside(QWidget& window);

} // namespace lumavoce
