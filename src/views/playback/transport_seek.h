#pragma once

// The position slider's state: while dragged it shows and keeps its own value and leaves the
// player alone; the release hands back the one value to seek to. The slider works in whole
// milliseconds over 0 … max(duration, 1) seconds.

#include <optional>

namespace lumavoce {

// The top of the slider's range in seconds: the duration, at least 1 (also for NaN).
double transportSliderUpperBound(double duration);
// Seconds to the slider's milliseconds and back; not-finite or negative gives 0.
int transportSliderMilliseconds(double seconds);
double transportSliderSeconds(int milliseconds);

class TransportSeek {
public:
    bool isSeeking() const { return m_isSeeking; }
    double seekValue() const { return m_seekValue; }

    // The position shown by the slider and the elapsed-time text.
    double displayed(double playerElapsed) const { return m_isSeeking ? m_seekValue : playerElapsed; }

    void begin(double playerElapsed);
    // Follows the pointer; ignored when no drag is under way.
    void move(double seconds);
    // The value to seek to once; none when no drag was under way.
    std::optional<double> end();

private:
    bool m_isSeeking = false;
    double m_seekValue = 0;
};

} // namespace lumavoce
