// When the opening passage is synthesised before the listener presses play, and which.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::startOpeningPrefetch()
{
    if (m_pipeline.openingPrefetch() || (limitsSpeculativeWork && limitsSpeculativeWork())
        || !m_engine->capabilities().supportsIdlePrefetch || !m_plan || m_segmentIndex < 0
        || m_segmentIndex >= m_plan->segments.size())
        return;
    const qint64 count = m_plan->segments.size();
    const auto stop = m_sleepTimer.chapterStopIndex();
    const qint64 limit = stop && *stop < count ? *stop : count;
    const ContinuationSynthesis::Group group =
        ContinuationSynthesis::group(m_plan->segments, m_segmentIndex, std::max(limit, m_segmentIndex + 1));
    const SynthesisCacheKey key = cacheKey(group);

    m_pipeline.startOpeningPrefetch(m_engine, key, TTSRequest{group.text, m_resolvedVoiceID, m_rate});
}

} // namespace lumavoce
