#pragma once

// The store operations the application shell runs on outside events (activation, quit, files
// handed in) and from its menus, gathered behind one interface so that tests can record their
// order. AppStoreCommands runs them on the real store.
//
// Threads: GUI thread only.

#include <QStringList>

namespace lumavoce {

class AppStore;
class DesktopUpdates;

class StoreCommands {
public:
    virtual ~StoreCommands() = default;

    virtual void checkSleepTimer(AppStore& store) = 0;
    virtual void processPendingImports(AppStore& store) = 0;
    virtual void checkUpdatesIfDue(DesktopUpdates& updates) = 0;
    virtual void saveLatestPosition(AppStore& store) = 0;
    // Imports the files as one selection.
    virtual void importFiles(AppStore& store, const QStringList& paths) = 0;
    virtual void togglePlayback(AppStore& store) = 0;
    // Stops the player for good (position recorded, sleep timer cancelled, pipeline and cache
    // cleared) and saves the position.
    virtual void stopPlayback(AppStore& store) = 0;
};

class AppStoreCommands final : public StoreCommands {
public:
    void checkSleepTimer(AppStore& store) override;
    void processPendingImports(AppStore& store) override;
    void checkUpdatesIfDue(DesktopUpdates& updates) override;
    void saveLatestPosition(AppStore& store) override;
    void importFiles(AppStore& store, const QStringList& paths) override;
    void togglePlayback(AppStore& store) override;
    void stopPlayback(AppStore& store) override;
};

} // namespace lumavoce
