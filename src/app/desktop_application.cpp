#include "app/desktop_application.h"

#include "app/desktop_menus.h"
#include "app/library_window.h"
#include "app/portal_color_scheme.h"
#include "views/view_palette.h"
#include "app/settings_window.h"
#include "app/store_commands.h"
#include "playback/continuous_player.h"
#include "views/playback_keyboard/desktop_playback_keyboard.h"
#include "views/toolkit/view_notifications.h"

#include <QApplication>

namespace lumavoce {

DesktopApplication::DesktopApplication(DesktopApplicationOptions options, StoreCommands& commands, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_notifications(std::make_unique<DesktopNotifications>())
    , m_viewNotifications(std::make_unique<ViewNotifications>())
    , m_lastState(QGuiApplication::applicationState())
{
    for (const QString& name : {DesktopNotifications::showLibrary, DesktopNotifications::searchLibrary,
                                DesktopNotifications::showReadingChecks, DesktopNotifications::findInBook,
                                DesktopNotifications::readerInteraction, DesktopNotifications::playbackKeyboardIntent})
        m_notifications->subscribe(name, m_viewNotifications.get(), [this](const DesktopNotification& notification) {
            m_viewNotifications->post(notification.name, notification.userInfo);
        });
    m_session = std::make_unique<DesktopSession>(std::move(options.opener), commands, options.opensAtLaunch);
    if (options.portalBus)
        m_portal = std::make_unique<PortalColorScheme>(*options.portalBus);

    m_libraryWindow = std::make_unique<LibraryWindow>(
        *m_session, *m_notifications, [this] { showSettingsWindow(); }, options.viewClock);
    m_settingsWindow = std::make_unique<SettingsWindow>(*m_session);
    m_menus = new DesktopMenus(*m_libraryWindow, *m_session, *m_notifications, [this] { showSettingsWindow(); });

    m_keyboard = std::make_unique<DesktopPlaybackKeyboard>(m_notifications.get());
    m_keyboard->setToggle([this] {
        if (AppStore* store = m_session->store())
            m_commands.togglePlayback(*store);
    });
    m_keyboard->attach(m_libraryWindow.get());

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &DesktopApplication::applicationStateChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DesktopApplication::savePosition);
    connect(m_session.get(), &DesktopSession::storeChanged, this, [this] {
        observeStore();
        refreshKeyboard();
        applyColorScheme();
    });
    if (m_portal)
        connect(m_portal.get(), &PortalColorScheme::changed, this, &DesktopApplication::applyColorScheme);
    // The platform palette's changes reach the application object as an event.
    qApp->installEventFilter(this);

    observeStore();
    refreshKeyboard();
    applyColorScheme();
}

DesktopApplication::~DesktopApplication()
{
    // The keyboard and the menus hold the window and the session; they go first.
    m_keyboard.reset();
}

bool DesktopApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
        applyColorScheme();
    return false;
}

void DesktopApplication::showLibraryWindow()
{
    m_libraryWindow->show();
    m_libraryWindow->raise();
    m_libraryWindow->activateWindow();
}

void DesktopApplication::showSettingsWindow()
{
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void DesktopApplication::openFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Looked up for each file: a file's import may not outlive the store.
        if (AppStore* store = m_session->store())
            m_commands.importFiles(*store, QStringList{path});
    }
}

void DesktopApplication::receiveForwardedPaths(const QStringList& paths)
{
    showLibraryWindow();
    openFiles(paths);
}

void DesktopApplication::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == m_lastState)
        return;
    m_lastState = state;
    if (state == Qt::ApplicationActive) {
        if (AppStore* store = m_session->store())
            m_commands.checkSleepTimer(*store);
        if (AppStore* store = m_session->store())
            m_commands.processPendingImports(*store);
        if (AppStore* store = m_session->store())
            m_commands.checkUpdatesIfDue(*store);
        return;
    }
    savePosition();
}

void DesktopApplication::savePosition()
{
    if (AppStore* store = m_session->store())
        m_commands.saveLatestPosition(*store);
}

bool DesktopApplication::isDark() const
{
    return m_libraryWindow->isDark();
}

void DesktopApplication::applyColorScheme()
{
    const AppStore* store = m_session->store();
    const AppAppearance appearance = store != nullptr ? store->appearance() : AppAppearance::system;
    bool dark = false;
    switch (appearance) {
    case AppAppearance::light:
        dark = false;
        break;
    case AppAppearance::dark:
        dark = true;
        break;
    case AppAppearance::system: {
        const std::optional<bool> portal = m_portal ? m_portal->prefersDark() : std::nullopt;
        dark = portal.value_or(isDarkPalette(QGuiApplication::palette()));
        break;
    }
    }
    m_libraryWindow->setDark(dark);
    m_settingsWindow->setDark(dark);
}

void DesktopApplication::observeStore()
{
    AppStore* store = m_session->store();
    if (store == nullptr || store == m_observedStore)
        return;
    m_observedStore = store;
    connect(store, &AppStore::appearanceChanged, this, &DesktopApplication::applyColorScheme);
    connect(&store->player(), &ContinuousPlayer::planChanged, this, &DesktopApplication::refreshKeyboard);
}

void DesktopApplication::refreshKeyboard()
{
    const AppStore* store = m_session->store();
    m_keyboard->setEnabled(store != nullptr && store->player().plan().has_value());
}

} // namespace lumavoce
