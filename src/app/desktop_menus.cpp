#include "app/desktop_menus.h"

#include "app/desktop_session.h"
#include "services/notifications/desktop_notifications.h"
#include "app/store_commands.h"
#include "services/updates/desktop_updates.h"
#include "foundation/localized_text.h"
#include "library/store/app_store.h"
#include "playback/continuous_player.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace lumavoce {

namespace {

QString text(const char* key)
{
    return localizedAppString(QString::fromUtf8(key));
}

} // namespace

DesktopMenus::DesktopMenus(QMainWindow& window, DesktopSession& session, DesktopNotifications& notifications,
                           std::function<void()> showSettings, std::function<void()> showAbout)
    : QObject(&window)
    , m_window(window)
    , m_session(session)
    , m_notifications(notifications)
{
    QMenuBar* bar = window.menuBar();
    const auto post = [this](const QString& name) { return [this, name] { m_notifications.post(name); }; };
    const auto withStore = [this](std::function<void(AppStore&)> action) {
        return [this, action = std::move(action)] {
            if (AppStore* store = m_session.store())
                action(*store);
        };
    };

    fileMenu = bar->addMenu(text("&File"));
    importDocuments = addItem(fileMenu, text("Import PDF or EPUB…"), QKeySequence(Qt::CTRL | Qt::Key_O),
                              withStore([](AppStore& store) { store.setShowsLibraryImporter(true); }));
    fileMenu->addSeparator();
    settings = addItem(fileMenu, text("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), std::move(showSettings));
    fileMenu->addSeparator();
    quit = addItem(fileMenu, text("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    playbackMenu = bar->addMenu(text("Playback"));
    playPause = addItem(playbackMenu, text("Play"), QKeySequence(Qt::CTRL | Qt::Key_Space),
                        withStore([this](AppStore& store) { m_session.commands().togglePlayback(store); }));
    skipBack = addItem(playbackMenu, text("Skip Back 15 Seconds"), QKeySequence(Qt::CTRL | Qt::Key_Left),
                       [this] { skip(-skipSeconds); });
    skipForward = addItem(playbackMenu, text("Skip Forward 15 Seconds"), QKeySequence(Qt::CTRL | Qt::Key_Right),
                          [this] { skip(skipSeconds); });
    playbackMenu->addSeparator();
    stopPlayback = addItem(playbackMenu, text("Stop Playback"), QKeySequence(Qt::CTRL | Qt::Key_Period),
                           withStore([this](AppStore& store) { m_session.commands().stopPlayback(store); }));

    libraryMenu = bar->addMenu(text("Library"));
    showLibrary = addItem(libraryMenu, text("Show Library"), QKeySequence(Qt::CTRL | Qt::Key_1),
                          post(DesktopNotifications::showLibrary));
    searchLibrary = addItem(libraryMenu, text("Search Library…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                            post(DesktopNotifications::searchLibrary));

    readingMenu = bar->addMenu(text("Reading"));
    findInBook = addItem(readingMenu, text("Find in Book…"), QKeySequence(Qt::CTRL | Qt::Key_F),
                         post(DesktopNotifications::findInBook));
    readingMenu->addSeparator();
    largerText = addItem(readingMenu, text("Larger Text"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                         [this] { stepTextSize(textSizeStep); });
    largerText->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    smallerText = addItem(readingMenu, text("Smaller Text"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                          [this] { stepTextSize(-textSizeStep); });
    readingMenu->addSeparator();
    readingChecks = addItem(readingMenu, text("Reading Checks…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                            post(DesktopNotifications::showReadingChecks));

    helpMenu = bar->addMenu(text("&Help"));
    checkForUpdates = addItem(helpMenu, text("Check for Updates…"), QKeySequence(), [this] { runUpdaterEntry(); });
    helpMenu->addSeparator();
    // The desktop's usual last Help item: the about page of the settings window.
    about = addItem(helpMenu, text("About Lumavoce"), QKeySequence(), std::move(showAbout));

    connect(&m_session, &DesktopSession::storeChanged, this, [this] {
        observeStore();
        refresh();
    });
    observeStore();
    refresh();
}

DesktopMenus::~DesktopMenus() = default;

QAction* DesktopMenus::addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                               std::function<void()> action)
{
    auto* item = new QAction(title, &m_window);
    item->setShortcut(shortcut);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [action = std::move(action)] {
        if (action)
            action();
    });
    menu->addAction(item);
    // Added to the window too, so the shortcuts work while the menu bar is hidden or native.
    m_window.addAction(item);
    return item;
}

void DesktopMenus::observeStore()
{
    AppStore* store = m_session.store();
    if (store == nullptr || store == m_observedStore)
        return;
    m_observedStore = store;
    const auto update = [this] { refresh(); };
    connect(store, &AppStore::showsReaderChanged, this, update);
    ContinuousPlayer& player = store->player();
    connect(&player, &ContinuousPlayer::planChanged, this, update);
    connect(&player, &ContinuousPlayer::stateChanged, this, update);
}

void DesktopMenus::refresh()
{
    AppStore* store = m_session.store();
    const bool hasStore = store != nullptr;
    const bool hasPlan = hasStore && store->player().plan().has_value();
    const bool isActive = hasStore && store->player().isActive();

    checkForUpdates->setEnabled(hasStore);
    importDocuments->setEnabled(hasStore);
    playPause->setEnabled(hasPlan);
    playPause->setText(text(isActive ? "Pause" : "Play"));
    stopPlayback->setEnabled(hasPlan);
    findInBook->setEnabled(hasStore && store->showsReader());
    readingChecks->setEnabled(hasStore);
}

void DesktopMenus::skip(double seconds)
{
    AppStore* store = m_session.store();
    if (store == nullptr)
        return;
    ContinuousPlayer& player = store->player();
    player.updatePosition();
    // The player clamps the target to the book.
    player.seekToElapsed(player.elapsed() + seconds);
}

void DesktopMenus::stepTextSize(int step)
{
    // The store clamps the value into its range.
    if (AppStore* store = m_session.store())
        store->setReaderFontPercent(store->readerFontPercent() + step);
}

void DesktopMenus::runUpdaterEntry()
{
    if (DesktopUpdates* updates = m_session.updates())
        updates->runUpdaterEntry();
}

} // namespace lumavoce
