// The player's memory of recently synthesised audio.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::retainCachedAudioForCurrentSegment()
{
    // Nothing is cached yet, so there is nothing to trim.
}

std::optional<ContinuationSynthesis::Group> ContinuousPlayer::cachedContinuationGroup(qint64)
{
    return std::nullopt;
}

void ContinuousPlayer::clearSynthesisCache()
{
    m_synthesisCacheGeneration.advance();
}

} // namespace lumavoce
