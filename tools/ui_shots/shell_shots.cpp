// The library window of the application shell: unavailable while the library opens and after a
// failed opening, with its stand-in library screen, and with the "Playback" and "Reading" menus
// open over a loaded plan.

#include "shot_registry.h"

#include "app/desktop_menus.h"
#include "app/desktop_session.h"
#include "app/library_window.h"
#include "services/notifications/desktop_notifications.h"
#include "app/store_commands.h"
#include "library/store/recording_store_services.h"
#include "platform/clock/virtual_clock.h"
#include "playback/continuous_player.h"
#include "support/speech/scripted_tts_engine.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace lumavoce::shots {

namespace {

// The plan's engine runs in virtual time and never speaks: "Pause" shows while it prepares.
VirtualClock& shotClock()
{
    // Made at the first call and kept until the program ends, so the one clock outlasts the
    // windows whose engines use it.
    static VirtualClock clock;
    return clock;
}

StoreCommands& shotCommands()
{
    // One instance serves the sessions of all shots and, being static, outlasts them.
    static AppStoreCommands commands;
    return commands;
}

// The numeric value becomes part of the store's folder name, so reordering the states changes the
// folders.
enum class StoreState { opening, failed, open, playing };

DesktopSession::StoreOpener opener(const ShotEnvironment& environment, StoreState state)
{
    // The open state in dark gives "shell-2-dark" under the scratch folder. States and appearances
    // stay apart, but the "library" and "reading-menu" shots both use the open state and so share
    // a folder.
    const QString folder = environment.scratchDir + QStringLiteral("/shell-") + QString::number(int(state))
        + (environment.isDark() ? QStringLiteral("-dark") : QStringLiteral("-light"));
    // Captures copies, because the opener may be called after the environment reference has ended.
    return [folder, state]() -> Result<std::unique_ptr<AppStore>, AppStoreOpenError> {
        // Fails before the folder is made, so this state leaves nothing on disk.
        if (state == StoreState::failed)
            return fail(AppStoreOpenError{1, StoreServiceError{QStringLiteral("no space left")}, {}});
        QDir().mkpath(folder);
        auto record = std::make_shared<ServiceRecord>();
        // The services' record and the store's options must name the same folder.
        record->dataFolder = folder;
        AppStoreOptions options;
        options.root = folder;
        options.deliversIncludedBooks = false;
        return AppStore::open(std::make_unique<RecordingStoreServices>(record), std::move(options));
    };
}

ReadingPlan shotPlan()
{
    ReadingPlan plan;
    // A fresh id for each plan; every segment below repeats it, which ties the segments to their
    // document.
    plan.documentID = QUuid::createUuid();
    // Segments "s0" to "s11", each covering a single page, with page indexes counted from 0.
    for (int i = 0; i < 12; ++i) {
        ReadingSegment segment;
        segment.id = QStringLiteral("s%1").arg(i);
        segment.documentID = plan.documentID;
        segment.pageRange = {i, i};
        segment.spokenText = QStringLiteral("The keeper climbed the stair as the light turned over the water.");
        plan.segments.append(segment);
    }
    return plan;
}

std::unique_ptr<QWidget> libraryWindow(const ShotEnvironment& environment, StoreState state)
{
    // The opener treats the opening state like an ordinary success; only the false passed here
    // sets that shot apart from the open library.
    auto* session = new DesktopSession(opener(environment, state), DesktopSession::defaultUpdates(), shotCommands(),
                                       state != StoreState::opening);
    auto* hub = new DesktopNotifications();
    auto window = std::make_unique<LibraryWindow>(*session, *hub, [] {});
    window->setDark(environment.isDark());
    new DesktopMenus(*window, *session, *hub, [] {});
    // Children of the window from here, destroyed after its content.
    session->setParent(window.get());
    hub->setParent(window.get());
    // The store is null when opening failed, so it is checked before the player is used.
    if (AppStore* store = session->store(); store != nullptr && state == StoreState::playing) {
        auto engine = std::make_shared<ScriptedTTSEngine>(shotClock(), QStringLiteral("scripted.shots"));
        // The voice is added before the engine is handed to the player, so it is there when the
        // plan is loaded.
        engine->addVoice(QStringLiteral("en-voice"), QStringLiteral("en-US"));
        store->player().load({.plan = shotPlan(), .engine = engine});
        store->player().play();
    }
    return window;
}

// Opens the menu of the menu bar titled `title` under its title.
void openMenu(QWidget& window, const QString& title)
{
    // Does nothing for a window that is no QMainWindow, or when no menu has the title.
    auto* main = qobject_cast<QMainWindow*>(&window);
    if (main == nullptr)
        return;
    QMenuBar* bar = main->menuBar();
    for (QAction* action : bar->actions()) {
        // The text must match exactly: an action named "&Playback" would not be found by
        // "Playback".
        if (action->text() == title && action->menu() != nullptr) {
            const QRect place = bar->actionGeometry(action);
            // The geometry is relative to the bar and popup() wants screen coordinates. It returns
            // at once, so the picture can be taken with the menu open.
            action->menu()->popup(bar->mapToGlobal(place.bottomLeft()));
            return;
        }
    }
}

// Only the "playback-menu" shot loads a plan and starts playing; the "reading-menu" one opens its
// menu over the open store alone.
void addShellShots(ShotRegistry& registry)
{
    const QSize size = LibraryWindow::defaultSize;
    registry.add({QStringLiteral("library-window"),
                  QStringLiteral("opening"),
                  size,
                  [](const ShotEnvironment& environment) { return libraryWindow(environment, StoreState::opening); },
                  {},
                  100});
    registry.add({QStringLiteral("library-window"),
                  QStringLiteral("failed"),
                  size,
                  [](const ShotEnvironment& environment) { return libraryWindow(environment, StoreState::failed); },
                  {},
                  100});
    registry.add({QStringLiteral("library-window"),
                  QStringLiteral("library"),
                  size,
                  [](const ShotEnvironment& environment) { return libraryWindow(environment, StoreState::open); },
                  {},
                  100});
    registry.add({QStringLiteral("library-window"), QStringLiteral("playback-menu"), size,
                  [](const ShotEnvironment& environment) { return libraryWindow(environment, StoreState::playing); },
                  [](QWidget& window) { openMenu(window, QStringLiteral("Playback")); }, 150});
    registry.add({QStringLiteral("library-window"), QStringLiteral("reading-menu"), size,
                  [](const ShotEnvironment& environment) { return libraryWindow(environment, StoreState::open); },
                  [](QWidget& window) { openMenu(window, QStringLiteral("Reading")); }, 150});
}

const ShotGroup shellShots("shell", addShellShots);

} // namespace

} // namespace lumavoce::shots
