#include "platform/clock/system_playback_clock.h"

#include "foundation/task.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace lumavoce {

namespace {

double secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

double SystemPlaybackClock::continuousNow() const
{
    return secondsOf(CLOCK_BOOTTIME);
}

double SystemPlaybackClock::uptimeNow() const
{
    return secondsOf(CLOCK_MONOTONIC);
}

QCoro::Task<Status<CancellationError>> SystemPlaybackClock::wait(double seconds, CancellationToken token)
{
    // Rounded up to the timer's millisecond, so a wait never ends before its time.
    const double clamped = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e9) : 0.0;
    const std::chrono::milliseconds duration(static_cast<long long>(std::ceil(clamped * 1000)));
    auto sleep = sleepFor(duration, std::move(token), Qt::PreciseTimer);
    co_return co_await std::move(sleep);
}

} // namespace lumavoce
