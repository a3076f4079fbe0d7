// The answers of the listening promotion hooks, from what the store shows and plays.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"

namespace lumavoce {

namespace {

// Nothing else on screen or under way: no playback, import, settings, importer or message.
bool mayPresent(const AppStore& store)
{
    return !store.player().isActive() && !store.isImporting() && !store.showsLibrarySettings()
        && !store.showsLibraryImporter() && !store.message().has_value();
}

bool mayRequest(const AppStore& store)
{
    return !store.showsReader() && mayPresent(store);
}

// The reader shows the finished book the player holds, with nothing else under way.
bool mayPresentCompletion(const AppStore& store, const QUuid& documentID)
{
    const DocumentRecord* active = store.activeDocument();
    if (!store.showsReader() || !active || active->id() != documentID)
        return false;
    const ContinuousPlayer& player = store.player();
    const auto& plan = player.plan();
    if (!plan || plan->documentID != documentID || player.state() != PlaybackState::completed)
        return false;
    return !store.isImporting() && !store.showsLibrarySettings() && !store.showsLibraryImporter()
        && !store.message().has_value();
}

} // namespace

void AppStore::installAdvertisingPredicates()
{
    const QPointer<AppStore> weak(this);
    m_advertising.mayRequest = [weak] { return weak && mayRequest(*weak); };
    m_advertising.mayPresent = [weak] { return weak && mayPresent(*weak); };
    m_advertising.mayPresentCompletion = [weak](const QUuid& documentID) {
        return weak && mayPresentCompletion(*weak, documentID);
    };
}

} // namespace lumavoce
