#include "playback/synthesis_cache_key.h"

namespace lumavoce {

size_t qHash(const SynthesisCacheKey& key, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.documentID);
    seed = combine(seed, key.segmentID);
    seed = combine(seed, key.segmentIndex);
    seed = combine(seed, key.engineID);
    seed = combine(seed, key.voiceID.has_value());
    seed = combine(seed, key.voiceID.value_or(QString()));
    seed = combine(seed, key.rateBits);
    for (const QString& member : key.continuationMemberIDs)
        seed = combine(seed, member);
    return seed;
}

} // namespace lumavoce
