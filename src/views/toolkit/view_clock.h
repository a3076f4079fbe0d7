#pragma once

// The one monotonic clock of the views (seconds since an arbitrary origin; stands for the
// system uptime): the click gate and the reader's scroll times read it, and tests inject a
// ManualViewClock so nothing sleeps. The double-click interval comes from the platform's style
// hints.

namespace lumavoce {

class ViewClock {
public:
    virtual ~ViewClock() = default;
    virtual double now() const = 0;

    // The process's own monotonic clock.
    static ViewClock& system();
};

class ManualViewClock final : public ViewClock {
public:
    explicit ManualViewClock(double start = 1000)
        : m_now(start)
    {
    }
    double now() const override { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now;
};

// The desktop's double-click interval, in seconds.
double doubleClickIntervalSeconds();

} // namespace lumavoce
