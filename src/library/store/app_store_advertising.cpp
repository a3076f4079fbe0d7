// The answers of the listening promotion hooks, from what the store shows and plays.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"

namespace lumavoce {

void AppStore::installAdvertisingPredicates()
{
    const QPointer<AppStore> weak(this);
    m_advertising.mayRequest = [weak] { return weak && weak->advertisingMayRequest(); };
    m_advertising.mayPresent = [weak] { return weak && weak->advertisingMayPresent(); };
    m_advertising.mayPresentCompletion = [weak](const QUuid& documentID) {
        return weak && weak->advertisingMayPresentCompletion(documentID);
    };
}

bool AppStore::advertisingMayPresent() const
{
    return !m_player->isActive() && !m_isImporting && !m_showsLibrarySettings && !m_showsLibraryImporter
        && !m_message.has_value();
}

bool AppStore::advertisingMayRequest() const
{
    return !m_showsReader && advertisingMayPresent();
}

bool AppStore::advertisingMayPresentCompletion(const QUuid& documentID) const
{
    const DocumentRecord* active = activeDocument();
    if (!m_showsReader || !active || active->id() != documentID)
        return false;
    const auto& plan = m_player->plan();
    if (!plan || plan->documentID != documentID || m_player->state() != PlaybackState::completed)
        return false;
    return !m_isImporting && !m_showsLibrarySettings && !m_showsLibraryImporter && !m_message.has_value();
}

} // namespace lumavoce
