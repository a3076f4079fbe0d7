#pragma once

// A clock that moves only when told to, for tests: advance() walks time forward in small steps,
// moving both clocks (uptime may be frozen, as while the machine sleeps), telling step listeners
// (the virtual audio output) about each step, ending due waits in deadline order (registration
// order among equal deadlines) and running the event loop after every step. GUI thread only.

#include "platform/clock/playback_clock.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace lumavoce {

class VirtualClock final : public PlaybackClock {
public:
    explicit VirtualClock(double start = 1000);
    ~VirtualClock() override;

    double continuousNow() const override { return m_continuous; }
    double uptimeNow() const override { return m_uptime; }
    QCoro::Task<Status<CancellationError>> wait(double seconds, CancellationToken token) override;

    // Moves time forward by `seconds`, in steps of at most stepSeconds().
    void advance(double seconds);
    // Runs the event loop without moving time.
    static void settle();

    void setStepSeconds(double seconds) { m_step = seconds; }
    double stepSeconds() const { return m_step; }
    // While frozen, uptime stands still and continuous time goes on.
    void setUptimeFrozen(bool frozen) { m_uptimeFrozen = frozen; }

    // Called with (from, to) continuous seconds on every step, before due waits end.
    using StepListener = std::function<void(double from, double to)>;
    int addStepListener(StepListener listener);
    void removeStepListener(int id);

    // Waits registered and neither ended nor cancelled.
    qsizetype pendingWaits() const;

    struct WaitState;

private:
    void fireDue();

    double m_continuous;
    double m_uptime;
    double m_step = 0.001;
    bool m_uptimeFrozen = false;
    quint64 m_sequence = 0;
    // Keyed by (deadline, registration order).
    std::map<std::pair<double, quint64>, std::weak_ptr<WaitState>> m_waits;
    std::map<int, StepListener> m_listeners;
    int m_nextListener = 0;
};

} // namespace lumavoce
