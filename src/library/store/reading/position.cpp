// Position reports from the player, the throttled and the explicit save of the reading position,
// and the callbacks reading hands to the player.

#include "library/store/reading/book_reading.h"

#include "library/model/model_context.h"
#include "playback/continuous_player.h"

namespace lumavoce {

QString BookReading::positionSaveFailureMessage()
{
    return QStringLiteral("Your latest position could not be saved. Free some storage and try again.");
}

double BookReading::monotonicNow() const
{
    return m_parts.player.services().clock->continuousNow();
}

void BookReading::installPlayerCallbacks()
{
    // The callbacks hold the part weakly: once it is gone they do nothing, and playback asked
    // for from outside the window is still allowed.
    const QPointer<BookReading> weak(this);
    ContinuousPlayer& player = m_parts.player;
    player.onPosition = [weak](qint64 segmentIndex, double segmentOffset) {
        if (weak)
            weak->recordPlaybackPosition(segmentIndex, segmentOffset);
    };
    player.onBookCompleted = [] {};
    player.onNonScreenPlayback = [weak] {
        if (weak)
            weak->openRecentForRemotePlay();
    };
    player.allowsNonScreenPlayback = [] { return true; };
}

void BookReading::recordPlaybackPosition(qint64 segmentIndex, double segmentOffset)
{
    DocumentRecord* record = m_activeDocument;
    if (!record)
        return;
    const ContinuousPlayer& player = m_parts.player;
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

    // None saved yet, or the interval has passed.
    if (m_lastSave && monotonicNow() - *m_lastSave < positionSaveInterval)
        return;
    saveContextForPosition();
}

bool BookReading::saveContextForPosition()
{
    if (!m_parts.context.save()) {
        // The changes stay pending; the next report or explicit save tries again.
        m_host.setMessage(positionSaveFailureMessage());
        return false;
    }
    m_lastSave = monotonicNow();
    return true;
}

bool BookReading::saveLatestPosition()
{
    m_parts.player.updatePosition();
    m_parts.player.notifyPosition();
    return saveContextForPosition();
}

void BookReading::positionSaved()
{
    m_lastSave = monotonicNow();
}

} // namespace lumavoce
