#include "app/store_commands.h"

#include "app/updates/desktop_updates.h"
#include "library/store/app_store.h"
#include "playback/continuous_player.h"

#include <QDebug>

namespace lumavoce {

void AppStoreCommands::checkSleepTimer(AppStore& store)
{
    store.player().checkSleepTimer();
}

void AppStoreCommands::processPendingImports(AppStore& store)
{
    // The store has no pending-import pass of its own yet: nothing waits between launches.
    (void)store;
}

void AppStoreCommands::checkUpdatesIfDue(AppStore& store)
{
    if (DesktopUpdates* updates = store.desktopUpdates().desktopUpdates())
        updates->checkIfDue();
}

void AppStoreCommands::saveLatestPosition(AppStore& store)
{
    // Until the store saves positions itself, the player records where it stands.
    store.player().notifyPosition();
}

void AppStoreCommands::importFiles(AppStore& store, const QStringList& paths)
{
    (void)store;
    qInfo().noquote() << "lumavoce: importing is not available in this build; ignored" << paths.join(u' ');
}

void AppStoreCommands::togglePlayback(AppStore& store)
{
    ContinuousPlayer& player = store.player();
    if (!player.plan())
        return;
    if (player.isActive())
        player.pause();
    else
        player.play();
}

void AppStoreCommands::stopPlayback(AppStore& store)
{
    store.player().stop();
    saveLatestPosition(store);
}

} // namespace lumavoce
