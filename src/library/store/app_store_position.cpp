// Position reports from the player, the throttled and the explicit save of the reading position,
// and the callbacks the store hands to the player, the listening hooks and the pack controllers.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"

namespace lumavoce {

QString AppStore::positionSaveFailureMessage()
{
    return QStringLiteral("Your latest position could not be saved. Free some storage and try again.");
}

double AppStore::monotonicNow() const
{
    return m_player->services().clock->continuousNow();
}

void AppStore::installPlayerCallbacks()
{
    // The callbacks hold the store weakly: once it is gone they do nothing, and playback asked
    // for from outside the window is still allowed.
    const QPointer<AppStore> weak(this);
    m_player->onPosition = [weak](qint64 segmentIndex, double segmentOffset) {
        if (weak)
            weak->recordPlaybackPosition(segmentIndex, segmentOffset);
    };
    m_player->onBookCompleted = [] {};
    m_player->onNonScreenPlayback = [weak] {
        if (weak)
            weak->openRecentForRemotePlay();
    };
    m_player->allowsNonScreenPlayback = [] { return true; };
}

void AppStore::installAdvertisingPredicates()
{
    const QPointer<AppStore> weak(this);
    m_advertising.mayRequest = [weak] { return weak && weak->advertisingMayRequest(); };
    m_advertising.mayPresent = [weak] { return weak && weak->advertisingMayPresent(); };
    m_advertising.mayPresentCompletion = [weak](const QUuid& documentID) {
        return weak && weak->advertisingMayPresentCompletion(documentID);
    };
}

void AppStore::recordPlaybackPosition(qint64 segmentIndex, double segmentOffset)
{
    DocumentRecord* record = m_activeDocument;
    if (!record)
        return;
    const ContinuousPlayer& player = *m_player;
    record->setSegmentIndex(segmentIndex);
    record->setSegmentOffset(segmentOffset);
    record->setPlaybackRate(player.rate());
    record->setVoiceID(player.resolvedVoiceID());
    record->setEngineID(player.engineID());
    record->setCompleted(player.state() == PlaybackState::completed);
    if (const auto segment = player.currentSegment()) {
        record->setSourcePage(segment->pageRange.lowerBound);
        record->setSourceLocation(segment->sourceRange.location);
    }

    if (!m_reading.positionSaveDue(monotonicNow()))
        return;
    saveContextForPosition();
}

bool AppStore::saveContextForPosition()
{
    if (!m_context->save()) {
        // The changes stay pending; the next report or explicit save tries again.
        setMessage(positionSaveFailureMessage());
        return false;
    }
    m_reading.positionSaved(monotonicNow());
    return true;
}

bool AppStore::saveLatestPosition()
{
    m_player->updatePosition();
    m_player->notifyPosition();
    return saveContextForPosition();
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
    if (!m_showsReader || !m_activeDocument || m_activeDocument->id() != documentID)
        return false;
    const auto& plan = m_player->plan();
    if (!plan || plan->documentID != documentID || m_player->state() != PlaybackState::completed)
        return false;
    return !m_isImporting && !m_showsLibrarySettings && !m_showsLibraryImporter && !m_message.has_value();
}

} // namespace lumavoce
