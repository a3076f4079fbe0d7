#pragma once

// The machine's clocks: CLOCK_BOOTTIME for continuous time, CLOCK_MONOTONIC for uptime. Waits
// run on the calling thread's event loop with a precise timer.

#include "platform/clock/playback_clock.h"

namespace lumavoce {

class SystemPlaybackClock final : public PlaybackClock {
public:
    double continuousNow() const override;
    double uptimeNow() const override;
    QCoro::Task<Status<CancellationError>> wait(double seconds, CancellationToken token) override;
};

} // namespace lumavoce
