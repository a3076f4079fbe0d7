#pragma once

// What the player is given to read: the plan, where reading starts, and the voice, rate and
// engines to read it with. Built by whoever opens a book; the player takes it as one value.

#include "planning/model/reading_plan.h"
#include "speech/engine/tts_engine.h"

#include <QString>

#include <optional>

namespace lumavoce {

struct BookToRead {
    ReadingPlan plan{};
    // Segment to start at (clamped into the plan) and seconds into it (clamped, non-finite 0).
    qint64 startIndex = 0;
    std::optional<QString> voiceID{};
    // The book was read to its end: it loads positioned at its end, completed.
    bool isFinished = false;
    // Where playing after the end starts again; outside the plan means its first segment.
    qint64 readingStartIndex = 0;
    // None keeps the player's current engine.
    TTSEngineRef engine{};
    double startOffset = 0;
    float rate = 1.0f;
    // None drops the fallback and any notice it brought.
    TTSEngineRef fallbackEngine{};
    // Shown to the reader when set.
    std::optional<QString> fallbackNotice{};
    // Why `engine` cannot read this book, when whoever chose it knows that already (no voice
    // reads the book's language): a failure of that engine is told in these words, the failure
    // record keeping its code. Dropped with any load that brings no engine.
    std::optional<QString> unreadableReason{};
};

} // namespace lumavoce
