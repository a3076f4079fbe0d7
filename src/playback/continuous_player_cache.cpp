// What the player keeps of its synthesis cache: the audio of the current position and the
// continuation group rendered around it.

#include "playback/continuous_player.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

std::optional<SparedSegment> ContinuousPlayer::sparedSegment() const
{
    if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size())
        return std::nullopt;
    return SparedSegment{m_plan->documentID, m_segmentIndex, m_plan->segments[m_segmentIndex].id};
}

void ContinuousPlayer::retainCachedAudioForCurrentSegment()
{
    if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size())
        return;
    const SegmentIndexRange range =
        m_pipeline.continuationRendering().value(m_segmentIndex, SegmentIndexRange{m_segmentIndex, m_segmentIndex + 1});
    if (range.lowerBound < 0 || range.lowerBound >= range.upperBound || range.upperBound > m_plan->segments.size()) {
        m_synthesisCache.discardEntries();
        return;
    }
    const ContinuationSynthesis::Group group =
        ContinuationSynthesis::group(m_plan->segments, range.lowerBound, range.upperBound);
    const SynthesisCacheKey key = cacheKey(group);
    m_synthesisCache.keepOnly(key, group.text);
}

std::optional<ContinuationSynthesis::Group> ContinuousPlayer::cachedContinuationGroup(qint64 index, qint64 limit)
{
    if (!m_plan)
        return std::nullopt;
    const auto rendered = m_pipeline.continuationRendering().constFind(index);
    if (rendered == m_pipeline.continuationRendering().constEnd())
        return std::nullopt;
    const SegmentIndexRange range = *rendered;
    if (!(range.lowerBound < index && index < range.upperBound) || limit < range.upperBound || range.lowerBound < 0
        || range.lowerBound >= m_plan->segments.size())
        return std::nullopt;
    ContinuationSynthesis::Group group = ContinuationSynthesis::group(m_plan->segments, range.lowerBound,
                                                                      std::min<qint64>(limit, m_plan->segments.size()));
    if (group.range != range)
        return std::nullopt;
    const SynthesisCacheKey key = cacheKey(group);
    if (!m_synthesisCache.contains(key, group.text))
        return std::nullopt;
    return group;
}

} // namespace lumavoce
