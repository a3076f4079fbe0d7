#pragma once

// Tells a click meant to start listening at a paragraph from the clicks and scrolls of a reader
// moving through the text. Every scroll, mouse-down and invalidation draws a new ticket number,
// so a delayed listen fires only when nothing of that kind happened since its click, and never
// within 0.35 s of the last scroll. Used on the GUI thread, one gate per reader screen.
//
// Times are seconds of the monotonic clock since start-up (readerUptimeSeconds). Qt's event
// timestamps count from another origin, so the views must stamp clicks and scrolls with
// readerUptimeSeconds() when they arrive rather than pass the event's own timestamp.

#include <QtGlobal>

#include <optional>

namespace lumavoce {

// Seconds of CLOCK_MONOTONIC.
double readerUptimeSeconds();

class ReaderParagraphPlaybackGate {
public:
    static constexpr double quietSeconds = 0.35;

    // A gate whose ticket counter stands at `generation` (a fresh gate stands at 0).
    static ReaderParagraphPlaybackGate startingAt(quint64 generation)
    {
        ReaderParagraphPlaybackGate gate;
        gate.m_generation = generation;
        return gate;
    }

    void noteScroll(double now);
    void invalidate();
    // The new ticket when the click is admitted, 0 when it comes too soon after a scroll or its
    // time is not finite.
    quint64 beginClick(double eventTime);
    bool mayListen(quint64 ticket, double now) const;

    quint64 generation() const { return m_generation; }
    std::optional<double> lastScrollAt() const { return m_lastScrollAt; }

private:
    bool quietAt(double time) const;

    quint64 m_generation = 0; // wraps to 0 after the largest value
    std::optional<double> m_lastScrollAt;
};

} // namespace lumavoce
