#pragma once

// The library window, "Lumavoce": 1180 by 790 when it opens, never smaller than 860 by 580. Its
// content follows the session (the unavailable screen until a store opens, then the library
// screen); it carries the application's menus (DesktopMenus) and the space bar's playback toggle.
// It exposes whether it shows dark and takes the application locale.

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace lumavoce {

class DesktopNotifications;
class DesktopSession;
class ViewClock;

class LibraryWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1180, 790};
    static constexpr QSize minimumContentSize{860, 580};

    // `openSettings` opens the Settings window; `clock` (the system's when null) is the views'.
    LibraryWindow(DesktopSession& session, DesktopNotifications& notifications, std::function<void()> openSettings,
                  const ViewClock* clock = nullptr, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    bool isDark() const { return m_dark; }
    void setDark(bool dark);

    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void darknessChanged();

private:
    void rebuildContent();

    DesktopSession& m_session;
    DesktopNotifications& m_notifications;
    std::function<void()> m_openSettings;
    const ViewClock* m_clock;
    QPointer<QWidget> m_content;
    bool m_dark = false;
};

} // namespace lumavoce
