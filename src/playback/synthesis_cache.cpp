/*
 * Holds audio in a list with the least recently used entry first: find() moves a hit to the back,
 * store() appends there and evicts from the front. A hit needs both key and text to match, and
 * store() clears the key first, so a key has at most one entry. m_bytes is the sum of the entries'
 * byteCost, and code that drops entries must keep it so.
 */
#include "playback/synthesis_cache.h"

#include "foundation/utf8_text.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

bool SparedSegment::spares(const SynthesisCacheKey& key) const
{
    // Audio filed under another segment is spared too when its key lists this segment's id among
    // the continuation members.
    return key.documentID == documentID && (key.segmentIndex == index || key.continuationMemberIDs.contains(id));
}

std::optional<CachedSynthesis> SynthesisCache::find(const SynthesisCacheKey& key, const QString& text)
{
    const auto hit = std::find_if(m_entries.begin(), m_entries.end(), [&](const SynthesisCacheEntry& entry) {
        return entry.key == key && entry.text == text;
    });
    if (hit == m_entries.end()) {
        remove(key);
        return std::nullopt;
    }
    // Taken out before the erase, which invalidates the iterator. The entry only changes place, so
    // m_bytes stays the same.
    SynthesisCacheEntry entry = std::move(*hit);
    m_entries.erase(hit);
    m_entries.append(std::move(entry));
    return m_entries.back().value;
}

bool SynthesisCache::contains(const SynthesisCacheKey& key, const QString& text) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const SynthesisCacheEntry& entry) { return entry.key == key && entry.text == text; });
}

bool SynthesisCache::store(const QList<float>& samples, const SynthesisCacheKey& key, const QString& text,
                           double sampleRate, double synthesisSeconds, const std::optional<SparedSegment>& spared)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || samples.isEmpty() || !std::isfinite(synthesisSeconds)
        || synthesisSeconds < 0)
        return false;
    const double seconds = double(samples.size()) / sampleRate;
    if (!std::isfinite(seconds) || seconds <= 0)
        return false;
    // Four bytes per float sample plus the text in UTF-8: 240000 samples with 100 bytes of text
    // cost 960100.
    const qint64 cost = 4 * qint64(samples.size()) + utf8Length(text);
    if (cost > synthesisCacheMaximumBytes)
        return false;

    // Done only after every check has passed, so a refused store leaves the key's earlier audio in
    // place.
    remove(key);
    // The list of samples is shared with the caller, not copied.
    m_entries.append(
        SynthesisCacheEntry{key, text, CachedSynthesis{TTSAudioChunk{samples, sampleRate}, synthesisSeconds}, cost});
    m_bytes += cost;

    const auto isSpared = [&](const SynthesisCacheEntry& entry) { return spared && spared->spares(entry.key); };
    while (m_entries.size() > synthesisCacheMaximumEntries || m_bytes > synthesisCacheMaximumBytes) {
        // The search runs from the oldest entry. The one just added is a candidate as well, and
        // goes if all the others are spared.
        auto victim = std::find_if_not(m_entries.begin(), m_entries.end(), isSpared);
        // With every entry spared the oldest goes anyway, so the limits hold and the loop ends.
        if (victim == m_entries.end())
            victim = m_entries.begin();
        m_bytes -= victim->byteCost;
        m_entries.erase(victim);
    }
    return true;
}

void SynthesisCache::remove(const SynthesisCacheKey& key)
{
    m_entries.removeIf([&](const SynthesisCacheEntry& entry) {
        if (entry.key != key)
            return false;
        m_bytes -= entry.byteCost;
        return true;
    });
}

void SynthesisCache::keepOnly(const SynthesisCacheKey& key, const QString& text)
{
    m_entries.removeIf([&](const SynthesisCacheEntry& entry) { return !(entry.key == key && entry.text == text); });
    // Summed again from what is left instead of subtracting each dropped entry.
    m_bytes = 0;
    for (const SynthesisCacheEntry& entry : m_entries)
        m_bytes += entry.byteCost;
}

void SynthesisCache::discardEntries()
{
    m_entries.clear();
    m_bytes = 0;
}

void SynthesisCache::clear()
{
    // Tickets taken earlier are no longer current after this, which is what sets clear() apart
    // from discardEntries().
    m_generation.advance();
    discardEntries();
}

} // namespace lumavoce
