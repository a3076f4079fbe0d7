/*
 * Derives the identity of a group's audio from its first segment, engine, voice and rate, and
 * hashes it for Qt's containers. The hash runs over the same fields that the defaulted equality
 * compares, so equal keys hash alike.
 */
#include "playback/synthesis_cache_key.h"

#include <bit>

namespace lumavoce {

size_t qHash(const SynthesisCacheKey& key, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.documentID);
    seed = combine(seed, key.segmentID);
    seed = combine(seed, key.segmentIndex);
    seed = combine(seed, key.engineID);
    // Presence is hashed apart because value_or gives an absent voice and an empty voice name the
    // same string.
    seed = combine(seed, key.voiceID.has_value());
    seed = combine(seed, key.voiceID.value_or(QString()));
    seed = combine(seed, key.rateBits);
    for (const QString& member : key.continuationMemberIDs)
        seed = combine(seed, member);
    return seed;
}

SynthesisCacheKey synthesisCacheKey(const QList<ReadingSegment>& segments, SegmentIndexRange range,
                                    const QString& engineID, const std::optional<QString>& voiceID, float rate)
{
    const ReadingSegment& first = segments[range.lowerBound];
    SynthesisCacheKey key;
    key.documentID = first.documentID;
    key.segmentID = first.id;
    key.segmentIndex = range.lowerBound;
    key.engineID = engineID;
    key.voiceID = voiceID;
    key.rateBits = std::bit_cast<quint32>(rate);
    // One segment is already named by segmentID, so only range 4 to 6, say, lists ids (4 and 5).
    if (range.count() >= 2) {
        for (qint64 i = range.lowerBound; i < range.upperBound; ++i)
            key.continuationMemberIDs.append(segments[i].id);
    }
    return key;
}

} // namespace lumavoce
