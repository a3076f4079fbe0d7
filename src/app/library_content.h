#pragma once

// The one place that builds the library window's content for the session's current state: the
// library screen for an open store, else the unavailable screen.

#include <QWidget>

namespace lumavoce {

class DesktopNotifications;
class DesktopSession;

QWidget* makeLibraryContent(DesktopSession& session, DesktopNotifications& notifications, QWidget* parent);

} // namespace lumavoce
