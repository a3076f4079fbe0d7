#pragma once

// The player's memory of recently synthesised audio: a short list in order of last use, keyed by
// everything that changes the sound and guarded by the exact text. At most
// synthesisCacheMaximumEntries entries and synthesisCacheMaximumBytes bytes.
//
// GUI thread only, like the player that owns it.

#include "foundation/generation.h"
#include "playback/synthesis_cache_key.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

// The segment being listened to: entries of its audio are evicted last.
struct SparedSegment {
    QUuid documentID;
    qint64 index = 0;
    QString id;

    bool spares(const SynthesisCacheKey& key) const;
};

class SynthesisCache {
public:
    // The audio stored under `key` for exactly `text`, which becomes the most recent entry. A miss
    // drops the key's entries: they hold audio of an older text.
    std::optional<CachedSynthesis> find(const SynthesisCacheKey& key, const QString& text);
    bool contains(const SynthesisCacheKey& key, const QString& text) const;
    // Stores the audio as the most recent entry, replacing the key's entries, then evicts the
    // oldest entries not of `spared` (the oldest of all when every one is) down to the limits.
    // False, with nothing changed, for audio or a cost the cache refuses.
    bool store(const QList<float>& samples, const SynthesisCacheKey& key, const QString& text, double sampleRate,
               double synthesisSeconds, const std::optional<SparedSegment>& spared);
    void remove(const SynthesisCacheKey& key);
    // Drops every entry but the one of `key` and `text`.
    void keepOnly(const SynthesisCacheKey& key, const QString& text);
    // Drops every entry; work started against the cache stays current.
    void discardEntries();
    // Drops every entry and takes a new generation: work started against the cache is stale.
    void clear();

    Generation::Ticket generation() const { return m_generation.current(); }
    bool isCurrent(Generation::Ticket ticket) const { return m_generation.isCurrent(ticket); }
    // Oldest use first.
    const QList<SynthesisCacheEntry>& entries() const { return m_entries; }
    qint64 bytes() const { return m_bytes; }

private:
    Generation m_generation;
    QList<SynthesisCacheEntry> m_entries;
    qint64 m_bytes = 0;
};

} // namespace lumavoce
