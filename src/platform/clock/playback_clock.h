#pragma once

// The clocks playback runs on: the continuous clock (keeps counting while the machine sleeps)
// paces the player's waits and measures its work; the uptime clock (stands still during sleep)
// is the sleep timer's. Seconds as doubles from an arbitrary origin. GUI thread.

#include "foundation/cancellation.h"
#include "foundation/result.h"

#include <QCoro/QCoroTask>

namespace lumavoce {

class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;

    virtual double continuousNow() const = 0;
    virtual double uptimeNow() const = 0;
    // Suspends the caller for `seconds` on the continuous clock (a value that is not positive and
    // finite waits no time); ends at once with CancellationError when `token` is cancelled.
    virtual QCoro::Task<Status<CancellationError>> wait(double seconds, CancellationToken token) = 0;

protected:
    PlaybackClock() = default;
    PlaybackClock(const PlaybackClock&) = delete;
    PlaybackClock& operator=(const PlaybackClock&) = delete;
};

} // namespace lumavoce
