#pragma once

// The reader screen's one click gate, shared by all its block text views: it tells a click meant
// to start listening from the clicks and scrolls of a reader moving through the text. Its ticket
// counter wraps at 2^64; its clock is the views' monotonic clock.

#include "reader/text/reader_paragraph_playback_gate.h"
#include "views/toolkit/view_clock.h"

namespace lumavoce {

class DesktopReaderClickGate {
public:
    explicit DesktopReaderClickGate(const ViewClock& clock = ViewClock::system())
        : m_clock(&clock)
    {
    }

    // A scroll happened now: pending clicks are stale and new ones wait out the quiet time.
    void recordScroll() { m_policy.noteScroll(m_clock->now()); }
    // Something else happened (a press, a key, the window lost the keyboard): pending clicks are stale.
    void invalidate() { m_policy.invalidate(); }

    const ReaderParagraphPlaybackGate& policy() const { return m_policy; }
    ReaderParagraphPlaybackGate& policy() { return m_policy; }
    const ViewClock& clock() const { return *m_clock; }

private:
    const ViewClock* m_clock;
    ReaderParagraphPlaybackGate m_policy;
};

} // namespace lumavoce
