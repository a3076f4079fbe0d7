// Recording a playback failure and stopping in the failed state.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::reportFailure(SpeechFailureStage stage, SpeechFailureReason reason, qint64 index)
{
    const qint64 count = segmentCount();
    const qint64 passage = m_plan && index >= 0 && index < count ? index : std::max<qint64>(m_segmentIndex, 0);
    SpeechFailureRecord record;
    record.stage = stage;
    record.reason = reason;
    record.pageNumber = m_plan && passage < count ? m_plan->segments[passage].pageRange.lowerBound + 1 : 1;
    record.passageNumber = passage + 1;
    setLastSpeechFailure(record);

    // Switching to the fallback voice and the full wording come with the failure handling; until
    // then every failure stops playback with the reason's message and its code.
    notifyPosition();
    haltOutput(true);
    setErrorMessage(message(reason) + QStringLiteral(" [") + record.diagnosticCode() + u']');
    setState(PlaybackState::failed);
    publishNowPlaying();
}

} // namespace lumavoce
