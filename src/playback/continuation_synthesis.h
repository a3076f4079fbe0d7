#pragma once

// A sentence the planner cut into several segments is synthesised as one passage and cut back
// into one piece of audio per segment, in proportion to each segment's visible characters.
// Pure functions: callable from any thread.

#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/tts_audio_chunk.h"

#include <QList>
#include <QString>

namespace lumavoce {

// A half-open range of segment indices.
struct SegmentIndexRange {
    qint64 lowerBound = 0;
    qint64 upperBound = 0;

    qint64 count() const { return upperBound - lowerBound; }
    bool contains(qint64 index) const { return index >= lowerBound && index < upperBound; }
    bool operator==(const SegmentIndexRange&) const = default;
};

namespace ContinuationSynthesis {

// One unit of synthesis: one to three consecutive segments of one sentence.
struct Group {
    SegmentIndexRange range;
    // The members' spoken texts joined by single spaces.
    QString text;
    // One weight (at least 1) per member, in member order.
    QList<qint64> weights;

    bool operator==(const Group&) const = default;
};

// The most members one group holds.
inline constexpr qint64 maximumMembers = 3;

// The group that begins at `start`, growing over following segments that continue the sentence
// while the joined text stays within its length limit, never reaching `end`.
// Requires 0 <= start < end <= segments.size().
Group group(const QList<ReadingSegment>& segments, qint64 start, qint64 end);

// Cuts a group's audio into one 24000 Hz piece per member, every piece non-empty; noAudio when
// the audio cannot be converted or is too short for the members, or the group is inconsistent.
Result<QList<TTSAudioChunk>, SpeechError> split(const TTSAudioChunk& audio, const Group& group);

} // namespace ContinuationSynthesis

// The count of visible characters (grapheme clusters that are not whitespace), at least 1.
qint64 spokenWeight(const QString& text);

// The scalars of `text` that are hiragana, katakana or CJK ideographs, in order.
QString cjkOrKanaScalarsOnly(const QString& text);

} // namespace lumavoce
