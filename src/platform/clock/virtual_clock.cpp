#include "platform/clock/virtual_clock.h"

#include "foundation/thread_context.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace lumavoce {

struct VirtualClock::WaitState {
    std::coroutine_handle<> handle;
    QObject* context = nullptr;
    bool finished = false;
    bool cancelled = false;
    CancellationRegistration registration;

    // Resumption always goes through the event loop, so neither advance() nor cancel() re-enters
    // the waiting coroutine.
    static void finish(const std::shared_ptr<WaitState>& state, bool cancelled)
    {
        if (state->finished)
            return;
        state->finished = true;
        state->cancelled = cancelled;
        detail::postTo(state->context, [state] {
            state->registration.reset();
            state->handle.resume();
        });
    }
};

namespace {

struct WaitAwaiter {
    std::shared_ptr<VirtualClock::WaitState> state;
    std::function<void()> arm;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        arm();
    }
    bool await_resume() const noexcept { return state->cancelled; }
};

} // namespace

VirtualClock::VirtualClock(double start)
    : m_continuous(start)
    , m_uptime(start)
{
}

VirtualClock::~VirtualClock()
{
    // A wait that outlives its clock would never end: it ends as cancelled, through the event
    // loop, so its coroutine runs to its end instead of staying suspended for good.
    for (auto& [key, weak] : m_waits)
        if (auto alive = weak.lock())
            WaitState::finish(alive, true);
}

QCoro::Task<Status<CancellationError>> VirtualClock::wait(double seconds, CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(CancellationError{});
    const double delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    auto state = std::make_shared<WaitState>();
    state->context = detail::currentThreadContext();
    WaitAwaiter awaiter{state, [this, state, delay, token] {
                            const double deadline = m_continuous + delay;
                            if (delay <= 0) {
                                WaitState::finish(state, false);
                                return;
                            }
                            m_waits.emplace(std::make_pair(deadline, m_sequence++), state);
                            std::weak_ptr<WaitState> weak = state;
                            state->registration = token.onCancelled([weak] {
                                if (auto alive = weak.lock())
                                    WaitState::finish(alive, true);
                            });
                        }};
    const bool cancelled = co_await awaiter;
    if (cancelled)
        co_return fail(CancellationError{});
    co_return success();
}

void VirtualClock::advance(double seconds)
{
    const double target = m_continuous + std::max(seconds, 0.0);
    settle();
    while (m_continuous < target) {
        double next = std::min(target, m_continuous + m_step);
        for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
            if (auto alive = it->second.lock(); alive && !alive->finished) {
                next = std::min(next, std::max(it->first.first, m_continuous));
                break;
            }
        }
        if (next <= m_continuous)
            next = std::nextafter(m_continuous, target);
        const double from = m_continuous;
        m_continuous = next;
        if (!m_uptimeFrozen)
            m_uptime += next - from;
        auto listeners = m_listeners;
        for (auto& [id, listener] : listeners)
            listener(from, next);
        fireDue();
        settle();
    }
}

void VirtualClock::fireDue()
{
    while (!m_waits.empty() && m_waits.begin()->first.first <= m_continuous) {
        auto state = m_waits.begin()->second.lock();
        m_waits.erase(m_waits.begin());
        if (state)
            WaitState::finish(state, false);
    }
}

void VirtualClock::settle()
{
    // Posted work may post more; a few rounds drain what one step causes.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int VirtualClock::addStepListener(StepListener listener)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void VirtualClock::removeStepListener(int id)
{
    m_listeners.erase(id);
}

qsizetype VirtualClock::pendingWaits() const
{
    return std::count_if(m_waits.begin(), m_waits.end(), [](const auto& entry) {
        auto alive = entry.second.lock();
        return alive && !alive->finished;
    });
}

} // namespace lumavoce
