#pragma once

// The one place that builds the library window's content for the session's current state: the
// library screen for an open store, else the unavailable screen.

#include <QWidget>

#include <functional>

namespace lumavoce {

class DesktopNotifications;
class DesktopSession;
class ViewClock;

// `openSettings` opens the Settings window; `clock` (the system's when null) is the views'.
QWidget* makeLibraryContent(DesktopSession& session, DesktopNotifications& notifications,
                            const std::function<void()>& openSettings, QWidget* parent,
                            const ViewClock* clock = nullptr);

} // namespace lumavoce
