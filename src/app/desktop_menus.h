#pragma once

// The library window's menus: File ("Import PDF or EPUB…", "Settings…", "Quit"), "Playback",
// "Library", "Reading" and Help ("Check for Updates…"). Every item is a window-wide action, so a
// focused text field keeps its own Ctrl+arrow word moves. Enabling and the Play/Pause title are
// re-evaluated from the session's, the store's and the player's change signals.
//
// Items that act on the store do nothing without one; items that only announce (show the library,
// search it, find in the book, reading checks) post their notification through the hub, with no
// sender and no user information.
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;

namespace lumavoce {

class AppStore;
class DesktopNotifications;
class DesktopSession;

class DesktopMenus final : public QObject {
    Q_OBJECT

public:
    static constexpr double skipSeconds = 15;
    static constexpr int textSizeStep = 5;

    // Builds the menus into the window's menu bar; `showSettings` opens the Settings window.
    DesktopMenus(QMainWindow& window, DesktopSession& session, DesktopNotifications& notifications,
                 std::function<void()> showSettings, std::function<void()> showAbout = {});
    ~DesktopMenus() override;

    QAction* checkForUpdates = nullptr;
    QAction* importDocuments = nullptr;
    QAction* settings = nullptr;
    QAction* quit = nullptr;
    QAction* playPause = nullptr;
    QAction* skipBack = nullptr;
    QAction* skipForward = nullptr;
    QAction* stopPlayback = nullptr;
    QAction* showLibrary = nullptr;
    QAction* searchLibrary = nullptr;
    QAction* findInBook = nullptr;
    QAction* largerText = nullptr;
    QAction* smallerText = nullptr;
    QAction* readingChecks = nullptr;
    QAction* about = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* playbackMenu = nullptr;
    QMenu* libraryMenu = nullptr;
    QMenu* readingMenu = nullptr;
    QMenu* helpMenu = nullptr;

    // Reads the enabling conditions and the Play/Pause title again.
    void refresh();

private:
    QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> action);
    void observeStore();
    void skip(double seconds);
    void stepTextSize(int step);
    void runUpdaterEntry();

    QMainWindow& m_window;
    DesktopSession& m_session;
    DesktopNotifications& m_notifications;
    QPointer<AppStore> m_observedStore;
};

} // namespace lumavoce
