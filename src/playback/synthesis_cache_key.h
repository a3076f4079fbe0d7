#pragma once

// What identifies a piece of synthesised audio: everything that changes its sound.

#include "planning/model/reading_plan.h"
#include "playback/continuation_synthesis.h"
#include "speech/engine/tts_audio_chunk.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

struct SynthesisCacheKey {
    // Of the group's first segment.
    QUuid documentID;
    QString segmentID;
    qint64 segmentIndex = 0;
    QString engineID;
    std::optional<QString> voiceID;
    // The rate's bit pattern: rates match only when bit-identical.
    quint32 rateBits = 0;
    // Every member's id, in plan order, for a group of two or more; empty for one segment.
    QList<QString> continuationMemberIDs;

    bool operator==(const SynthesisCacheKey&) const = default;
};

size_t qHash(const SynthesisCacheKey& key, size_t seed = 0) noexcept;

// The key of the group over `range` of `segments` read by the engine `engineID` with `voiceID`
// at `rate`. Requires a non-empty range within the segments.
SynthesisCacheKey synthesisCacheKey(const QList<ReadingSegment>& segments, SegmentIndexRange range,
                                    const QString& engineID, const std::optional<QString>& voiceID, float rate);

// Audio as the engine produced it, with the seconds its synthesis took.
struct CachedSynthesis {
    TTSAudioChunk chunk;
    double synthesisSeconds = 0;

    bool operator==(const CachedSynthesis&) const = default;
};

// One remembered synthesis: the exact text synthesised guards the key.
struct SynthesisCacheEntry {
    SynthesisCacheKey key;
    QString text;
    CachedSynthesis value;
    // 4 bytes per sample plus the UTF-8 bytes of the text.
    qint64 byteCost = 0;
};

inline constexpr qsizetype synthesisCacheMaximumEntries = 8;
inline constexpr qint64 synthesisCacheMaximumBytes = 16777216;

} // namespace lumavoce
