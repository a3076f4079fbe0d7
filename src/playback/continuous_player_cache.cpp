// The player's memory of recently synthesised audio: a short list in order of last use, keyed by
// everything that changes the sound and guarded by the exact text.

#include "playback/continuous_player.h"

#include "foundation/utf8_text.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

std::optional<CachedSynthesis> ContinuousPlayer::cachedSynthesis(const SynthesisCacheKey& key, const QString& text)
{
    const auto hit =
        std::find_if(m_synthesisCache.begin(), m_synthesisCache.end(),
                     [&](const SynthesisCacheEntry& entry) { return entry.key == key && entry.text == text; });
    if (hit == m_synthesisCache.end()) {
        // Entries of this key hold audio of an older text.
        removeCachedSynthesis(key);
        return std::nullopt;
    }
    SynthesisCacheEntry entry = std::move(*hit);
    m_synthesisCache.erase(hit);
    m_synthesisCache.append(std::move(entry));
    return m_synthesisCache.back().value;
}

bool ContinuousPlayer::storeCachedSynthesis(const QList<float>& samples, const SynthesisCacheKey& key,
                                            const QString& text, double sampleRate, double synthesisSeconds)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || samples.isEmpty() || !std::isfinite(synthesisSeconds)
        || synthesisSeconds < 0)
        return false;
    const double seconds = double(samples.size()) / sampleRate;
    if (!std::isfinite(seconds) || seconds <= 0)
        return false;
    const qint64 cost = 4 * qint64(samples.size()) + utf8Length(text);
    if (cost > synthesisCacheMaximumBytes)
        return false;

    removeCachedSynthesis(key);
    // The list of samples is shared with the caller, not copied.
    m_synthesisCache.append(
        SynthesisCacheEntry{key, text, CachedSynthesis{TTSAudioChunk{samples, sampleRate}, synthesisSeconds}, cost});
    m_synthesisCacheBytes += cost;

    const auto isProtected = [this](const SynthesisCacheEntry& entry) {
        if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size()
            || entry.key.documentID != m_plan->documentID)
            return false;
        return entry.key.segmentIndex == m_segmentIndex
            || entry.key.continuationMemberIDs.contains(m_plan->segments[m_segmentIndex].id);
    };
    while (m_synthesisCache.size() > synthesisCacheMaximumEntries
           || m_synthesisCacheBytes > synthesisCacheMaximumBytes) {
        auto victim = std::find_if_not(m_synthesisCache.begin(), m_synthesisCache.end(), isProtected);
        if (victim == m_synthesisCache.end())
            victim = m_synthesisCache.begin();
        m_synthesisCacheBytes -= victim->byteCost;
        m_synthesisCache.erase(victim);
    }
    return true;
}

void ContinuousPlayer::removeCachedSynthesis(const SynthesisCacheKey& key)
{
    m_synthesisCache.removeIf([&](const SynthesisCacheEntry& entry) {
        if (entry.key != key)
            return false;
        m_synthesisCacheBytes -= entry.byteCost;
        return true;
    });
}

void ContinuousPlayer::retainCachedAudioForCurrentSegment()
{
    if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size())
        return;
    const SegmentIndexRange range =
        m_continuationRendering.value(m_segmentIndex, SegmentIndexRange{m_segmentIndex, m_segmentIndex + 1});
    if (range.lowerBound < 0 || range.lowerBound >= range.upperBound || range.upperBound > m_plan->segments.size()) {
        m_synthesisCache.clear();
        m_synthesisCacheBytes = 0;
        return;
    }
    const ContinuationSynthesis::Group group =
        ContinuationSynthesis::group(m_plan->segments, range.lowerBound, range.upperBound);
    const SynthesisCacheKey key = cacheKey(group);
    m_synthesisCache.removeIf(
        [&](const SynthesisCacheEntry& entry) { return !(entry.key == key && entry.text == group.text); });
    m_synthesisCacheBytes = 0;
    for (const SynthesisCacheEntry& entry : m_synthesisCache)
        m_synthesisCacheBytes += entry.byteCost;
}

std::optional<ContinuationSynthesis::Group> ContinuousPlayer::cachedContinuationGroup(qint64 index, qint64 limit)
{
    if (!m_plan)
        return std::nullopt;
    const auto rendered = m_continuationRendering.constFind(index);
    if (rendered == m_continuationRendering.constEnd())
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
    const bool cached =
        std::any_of(m_synthesisCache.cbegin(), m_synthesisCache.cend(),
                    [&](const SynthesisCacheEntry& entry) { return entry.key == key && entry.text == group.text; });
    if (!cached)
        return std::nullopt;
    return group;
}

void ContinuousPlayer::clearSynthesisCache()
{
    m_synthesisCacheGeneration.advance();
    m_synthesisCache.clear();
    m_synthesisCacheBytes = 0;
}

} // namespace lumavoce
