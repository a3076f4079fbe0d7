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

qint64 utf8ByteCount(const QString& text)
{
    qint64 bytes = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace lumavoce
