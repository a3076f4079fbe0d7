#include "app/store_commands.h"

#include "services/updates/desktop_updates.h"
#include "library/store/app_store.h"
#include "playback/continuous_player.h"

#include <QUrl>

namespace lumavoce {

void AppStoreCommands::checkSleepTimer(AppStore& store)
{
    store.player().checkSleepTimer();
}

void AppStoreCommands::processPendingImports(AppStore& store)
{
    store.imports().processPendingImports();
}

void AppStoreCommands::checkUpdatesIfDue(DesktopUpdates& updates)
{
    updates.checkIfDue();
}

void AppStoreCommands::saveLatestPosition(AppStore& store)
{
    store.reading().saveLatestPosition();
}

void AppStoreCommands::importFiles(AppStore& store, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    store.imports().importFiles(urls);
}

void AppStoreCommands::togglePlayback(AppStore& store)
{
    store.reading().togglePlayback();
}

void AppStoreCommands::stopPlayback(AppStore& store)
{
    store.player().stop();
    saveLatestPosition(store);
}

} // namespace lumavoce
