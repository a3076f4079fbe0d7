#pragma once

// The application: the one session, the notification hub, the library and Settings windows with
// their menus and the space bar's toggle, and the outside events that become store operations.
//
// - Activation (application state changes only): the sleep timer, pending imports and the update
//   cadence are checked, in that order; any other state saves the position.
// - Quitting (`aboutToQuit`) saves the position.
// - Files handed in (command line, a later launch) are imported one per call; without a store
//   they are dropped.
// - Colour scheme: the store's appearance forces light or dark on both windows; "system" follows
//   the desktop portal, else the platform palette.
//
// Threads: GUI thread only.

#include "app/desktop_session.h"
#include "services/notifications/desktop_notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QWidget;

namespace lumavoce {

class DesktopMenus;
class ViewClock;
class DesktopPlaybackKeyboard;
class LibraryWindow;
class PortalColorScheme;
class SettingsWindow;
class StoreCommands;

struct DesktopApplicationOptions {
    DesktopSession::StoreOpener opener = DesktopSession::defaultOpener();
    DesktopSession::UpdatesFactory updates = DesktopSession::defaultUpdates();
    // Opens the store while starting; tests leave it off.
    bool opensAtLaunch = false;
    // The bus the desktop portal is asked on; none asks no portal.
    std::optional<QDBusConnection> portalBus;
    // The views' clock (click gate, reader scrolls, the bar's countdown); the system's when none.
    // Tests give a ManualViewClock, which must outlive the application.
    const ViewClock* viewClock = nullptr;
    // Gives the whole application the views' style and the scheme's palette, so every widget,
    // dialog and menu paints in the current scheme. Tests that keep their own look leave it off.
    bool appliesApplicationLook = false;
};

class DesktopApplication final : public QObject {
    Q_OBJECT

public:
    // The commands outlive the application.
    DesktopApplication(DesktopApplicationOptions options, StoreCommands& commands, QObject* parent = nullptr);
    ~DesktopApplication() override;

    DesktopSession& session() const { return *m_session; }
    DesktopNotifications& notifications() const { return *m_notifications; }
    LibraryWindow& libraryWindow() const { return *m_libraryWindow; }
    SettingsWindow& settingsWindow() const { return *m_settingsWindow; }
    DesktopMenus& menus() const { return *m_menus; }
    DesktopPlaybackKeyboard& playbackKeyboard() const { return *m_keyboard; }

    void showLibraryWindow();
    void showSettingsWindow();
    // Imports each path on its own; nothing without a store.
    void openFiles(const QStringList& paths);
    // A later launch handed these in: imports them, or only raises the window for none.
    void receiveForwardedPaths(const QStringList& paths);

    // What a change of the application state does (exposed for tests).
    void applicationStateChanged(Qt::ApplicationState state);
    void savePosition();

    // Whether the windows show dark now.
    bool isDark() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColorScheme();
    void keepDialogWithItsWindow(QWidget& widget);
    void observeStore();
    void refreshKeyboard();

    StoreCommands& m_commands;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<DesktopSession> m_session;
    std::unique_ptr<PortalColorScheme> m_portal;
    std::unique_ptr<LibraryWindow> m_libraryWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    DesktopMenus* m_menus = nullptr;
    std::unique_ptr<DesktopPlaybackKeyboard> m_keyboard;
    QPointer<AppStore> m_observedStore;
    Qt::ApplicationState m_lastState;
    bool m_appliesApplicationLook = false;
    // The platform's own palette is dark (read before the scheme's palette replaced it).
    bool m_platformDark = false;
    std::optional<bool> m_appliedDark;
};

} // namespace lumavoce
