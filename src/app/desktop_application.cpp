/*
 * Builds the session, both windows, the menus and the space bar's toggle, then routes signals,
 * events and forwarded files to them. Most store work passes through StoreCommands, and the
 * session is asked for its store at each use, since there may be none. A new store, a portal
 * change and a platform palette change all end in applyColorScheme(), which settles one dark or
 * light value for both windows. The event filter on the application object feeds that path and
 * also ties dialogs to their owner windows.
 */
#include "app/desktop_application.h"

#include "app/desktop_menus.h"
#include "app/library_window.h"
#include "app/portal_color_scheme.h"
#include "views/view_palette.h"
#include "app/settings_window.h"
#include "app/store_commands.h"
#include "playback/continuous_player.h"
#include "views/playback_keyboard/desktop_playback_keyboard.h"

#include "app/window_activation.h"
#include "views/settings/desktop_settings_view.h"
#include "views/toolkit/window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace lumavoce {

DesktopApplication::DesktopApplication(DesktopApplicationOptions options, StoreCommands& commands, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_notifications(std::make_unique<DesktopNotifications>())
    , m_lastState(QGuiApplication::applicationState())
    , m_appliesApplicationLook(options.appliesApplicationLook)
    , m_platformDark(isDarkPalette(QGuiApplication::palette()))
{
    // The initialiser list has already read the platform's palette, which this call may replace.
    // m_appliedDark stays empty here, so the first applyColorScheme() still sets the palette.
    if (m_appliesApplicationLook)
        applyViewLook(*qApp, m_platformDark ? ViewScheme::dark : ViewScheme::light);
    m_session = std::make_unique<DesktopSession>(std::move(options.opener), std::move(options.updates), commands,
                                                 options.opensAtLaunch);
    if (options.portalBus)
        m_portal = std::make_unique<PortalColorScheme>(*options.portalBus);

    // The callback reaches m_settingsWindow, which is made only afterwards, so it must not run
    // during this construction.
    m_libraryWindow = std::make_unique<LibraryWindow>(
        *m_session, *m_notifications, [this] { showSettingsWindow(); }, options.viewClock);
    m_settingsWindow = std::make_unique<SettingsWindow>(*m_session);
    m_menus = new DesktopMenus(
        *m_libraryWindow, *m_session, *m_notifications, [this] { showSettingsWindow(); },
        [this] {
            m_settingsWindow->showTab(DesktopSettingsView::about);
            showSettingsWindow();
        });

    m_keyboard = std::make_unique<DesktopPlaybackKeyboard>(m_notifications.get());
    // The store is fetched at each press rather than captured, so the toggle follows a store that
    // opens later and does nothing without one.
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

    // The session may have opened its store before storeChanged was connected, so the same three
    // steps run once by hand. Without a store they leave the keyboard disabled and the scheme on
    // "system".
    observeStore();
    refreshKeyboard();
    applyColorScheme();
}

DesktopApplication::~DesktopApplication()
{
    // The keyboard and the menus hold the window and the session; they go first.
    m_keyboard.reset();
}

// Installed on the application object, this filter sees the events of every object in the GUI
// thread, so it tests the event type first and keeps the work small.
bool DesktopApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
        // The scheme's own palette coming back is no news; any other is the platform's.
        const QPalette now = QGuiApplication::palette();
        // With dark applied, setPalette() comes back here as a change to the dark view palette and
        // is ignored. Taken as the platform's, it would overwrite m_platformDark, and "system"
        // would then follow the application's own choice.
        const bool ours = m_appliedDark && m_appliesApplicationLook
            && now == viewPalette(*m_appliedDark ? ViewScheme::dark : ViewScheme::light);
        if (!ours) {
            m_platformDark = isDarkPalette(now);
            applyColorScheme();
        }
    } else if (event->type() == QEvent::Show && watched->isWidgetType())
        keepDialogWithItsWindow(*static_cast<QWidget*>(watched));
    // Nothing is consumed: the watched object still handles its palette change or show event.
    return false;
}

void DesktopApplication::keepDialogWithItsWindow(QWidget& widget)
{
    auto* dialog = qobject_cast<QDialog*>(&widget);
    if (dialog == nullptr || !dialog->isWindow())
        return;
    // Every dialog belongs to a window: its parent's, or the library window for one without a
    // parent. Transient for it, the window manager keeps it above that window; raised and
    // focused, it is where the user looks.
    QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : m_libraryWindow.get();
    makeTransientFor(*dialog, owner);
    QPointer<QDialog> shown(dialog);
    // Queued because the show event is still being delivered, so the dialog is raised after
    // control returns to the event loop. It may be hidden or deleted by then, hence the guarded
    // pointer and the visibility test.
    QMetaObject::invokeMethod(
        dialog,
        [shown] {
            if (shown && shown->isVisible()) {
                shown->raise();
                shown->activateWindow();
            }
        },
        Qt::QueuedConnection);
}

void DesktopApplication::showLibraryWindow()
{
    presentOver(*m_libraryWindow, nullptr);
}

void DesktopApplication::showSettingsWindow()
{
    presentOver(*m_settingsWindow, m_libraryWindow.get());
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
    // Another launch (a file opened from the file manager) asks for this window: it comes to the
    // front, out of its minimised state, showing the library the new books go to.
    activateFromOutside(*m_libraryWindow);
    // Posted before the imports start, and skipped when there is no path or no store to import
    // into.
    if (!paths.isEmpty() && m_session->store() != nullptr)
        m_notifications->post(DesktopNotifications::showLibrary);
    openFiles(paths);
}

void DesktopApplication::applicationStateChanged(Qt::ApplicationState state)
{
    // A repeated state does nothing, but each real change away from active saves: active to
    // inactive saves, and inactive to hidden saves again.
    if (state == m_lastState)
        return;
    m_lastState = state;
    if (state == Qt::ApplicationActive) {
        if (AppStore* store = m_session->store())
            m_commands.checkSleepTimer(*store);
        // Looked up again because the previous command may have left the session without its
        // store.
        if (AppStore* store = m_session->store())
            m_commands.processPendingImports(*store);
        if (DesktopUpdates* updates = m_session->updates())
            m_commands.checkUpdatesIfDue(*updates);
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
        // Only an empty portal answer falls through to the palette: a portal saying false gives
        // light even when m_platformDark is true. Once the application's look is applied, the
        // current palette is its own, so the remembered platform value is used instead.
        dark = portal.value_or(m_appliesApplicationLook ? m_platformDark : isDarkPalette(QGuiApplication::palette()));
        break;
    }
    }
    // An empty m_appliedDark differs from both true and false, so the first call applies even
    // light; later calls with the same value skip the costly restyling.
    if (m_appliesApplicationLook && m_appliedDark != dark) {
        // Set before setPalette(), whose change event can reach eventFilter() during the call and
        // is compared with this value.
        m_appliedDark = dark;
        QApplication::setPalette(viewPalette(dark ? ViewScheme::dark : ViewScheme::light));
        // A style sheet resolves its palette() colours when it is applied: applied again, it takes
        // the new scheme's.
        for (QWidget* widget : QApplication::allWidgets())
            if (!widget->styleSheet().isEmpty())
                widget->setStyleSheet(widget->styleSheet());
    }
    m_libraryWindow->setDark(dark);
    m_settingsWindow->setDark(dark);
}

void DesktopApplication::observeStore()
{
    AppStore* store = m_session->store();
    // storeChanged can arrive again for the same store; connecting twice would run each slot twice
    // per signal. The guarded pointer clears when a store is destroyed, so a new one at the same
    // address is still connected.
    if (store == nullptr || store == m_observedStore)
        return;
    m_observedStore = store;
    connect(store, &AppStore::appearanceChanged, this, &DesktopApplication::applyColorScheme);
    connect(&store->player(), &ContinuousPlayer::planChanged, this, &DesktopApplication::refreshKeyboard);
}

void DesktopApplication::refreshKeyboard()
{
    const AppStore* store = m_session->store();
    // The space bar is taken for playback only while the player has a plan, so planChanged and
    // storeChanged both lead here.
    m_keyboard->setEnabled(store != nullptr && store->player().plan().has_value());
}

} // namespace lumavoce
