#pragma once

// Per-segment spoken durations of a loaded book at the current playback rate: predicted from
// each segment's text and language, replaced by the measured length once its audio exists, and
// used for the elapsed time, the total duration and seeking by time. A plain value, used on the
// GUI thread by the player.

#include "planning/model/reading_plan.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace lumavoce {

// Speech units per second at rate 1.0 by lowercase language code, or none (English is timed by
// words).
std::optional<double> speechUnitsPerSecond(const QString& languageCode);

struct SpeechUnitsAndScript {
    // Letters plus two per decimal digit.
    double units = 0;
    // "ja", "zh" or "hi" when that script dominates the letters.
    std::optional<QString> script;

    bool operator==(const SpeechUnitsAndScript&) const = default;
};

SpeechUnitsAndScript speechUnitsAndScript(const QString& text);

// Seconds of speech for `text` at `rate` (clamped to 0.5...2, NaN meaning 1), at least 0.6 s at
// rate 1. The language tag's table entry wins over the text's script.
double estimatedSpeechSeconds(const QString& text, const std::optional<QString>& languageTag, double rate);

struct SegmentPosition {
    qint64 segmentIndex = 0;
    double offset = 0;

    bool operator==(const SegmentPosition&) const = default;
};

struct SpeechDurationTimeline {
    // Per segment: seconds at `rate`, pauses included.
    QList<double> durations;
    // Per segment: estimated speech seconds at rate 1.0, without pauses.
    QList<double> baselineSpeech;
    // Measured speech seconds at rate 1.0, without pauses, of the segments synthesised so far.
    std::map<qint64, double> measuredSpeechAtOne;
    // Per segment: the silence added around it.
    QList<double> pauses;
    // Within 0.5...2.
    double rate = 1.0;

    // The empty timeline of no plan.
    SpeechDurationTimeline() = default;
    SpeechDurationTimeline(const QList<ReadingSegment>& segments, const std::optional<QString>& languageTag,
                           double rate);

    // Re-predicts for a new language from `firstIndex` on; earlier durations stay. Forgets every
    // measurement. Nothing happens when `segments` is not the timeline's plan size.
    void rebuildBaseline(const QList<ReadingSegment>& segments, const std::optional<QString>& languageTag,
                         qint64 firstIndex);
    // Expresses every duration at a new rate.
    void rescale(double newRate);
    // Records a segment's measured length (its audio with silence, in seconds) and corrects the
    // predictions of the unmeasured segments after `currentIndex`. Implausible values are ignored.
    void recordMeasured(qint64 index, qint64 currentIndex, double seconds);
    // Makes the segment at least `seconds` long.
    void raiseDuration(qint64 index, double seconds);

    qint64 count() const { return durations.size(); }
    double totalDuration() const;
    // Seconds from the start of the book to `offset` into segment `index`, at most the total.
    double elapsedSeconds(qint64 index, double offset) const;
    // The segment and offset at `seconds`; none without segments or for a non-finite time.
    std::optional<SegmentPosition> position(double seconds) const;
    // The segment's duration, 0 outside the plan.
    double segmentDuration(qint64 index) const;

    bool operator==(const SpeechDurationTimeline&) const = default;
};

// The silence the player adds around a segment (each side capped at 2 s).
double pauseSeconds(const PauseMetadata& pause);

} // namespace lumavoce
