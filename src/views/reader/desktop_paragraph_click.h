#pragma once

// The pure part of click-to-listen on a block's text: one press and its release form a listening
// click only when they are quick (0.5 s at most), nearly still (released within 4 points of the
// press, at most 8 points of path), a single click without Shift, Ctrl, Alt or Meta, on the
// text, with nothing selected, and not just after a scroll. Times are seconds of the views'
// monotonic clock, taken when each event arrives.

#include "reader/text/reader_paragraph_playback_gate.h"

#include <QPointF>

#include <optional>

namespace lumavoce {

struct DesktopParagraphClickIntent {
    static constexpr double maximumSeconds = 0.5;
    static constexpr double maximumDistance = 4;
    static constexpr double maximumTravel = 8;

    QPointF origin;
    double beganAt = 0;
    QPointF previous;
    double travel = 0;
    // Once true, stays true.
    bool rejected = false;

    static DesktopParagraphClickIntent begin(QPointF origin, double beganAt, bool rejected);
    // Feeds one later event (a move or the release) into the intent.
    void track(QPointF point, double time);
};

// What a block view knows of a press when it arrives.
struct DesktopParagraphPress {
    QPointF point;
    double time = 0;
    int clickCount = 1;
    // Only Shift, Control, Alt and Meta count; Caps Lock is no modifier to Qt.
    Qt::KeyboardModifiers modifiers;
    bool hasSelection = false;
    // Off the text, or listening not allowed in this block.
    bool offText = false;
};

struct DesktopParagraphMouseSequence {
    DesktopParagraphClickIntent intent;
    // The gate's generation issued at the press; none when the press can never listen, or once
    // the release has taken it.
    std::optional<quint64> ticket;

    // A press: always moves the gate's generation on (when there is a gate); the new generation
    // is the ticket unless the press comes within the quiet time after a scroll.
    static DesktopParagraphMouseSequence press(const DesktopParagraphPress& press, ReaderParagraphPlaybackGate* gate);
    void track(QPointF point, double time) { intent.track(point, time); }
    // The release: tracks it, then hands out the ticket to schedule the listen with, only once
    // and only when the click still qualifies.
    std::optional<quint64> release(QPointF point, double time);
};

} // namespace lumavoce
