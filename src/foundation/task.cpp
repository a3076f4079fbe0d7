/*
 * Suspends a coroutine for a duration that cancellation can cut short. For a token already
 * cancelled, sleepFor() returns the error without starting a timer. Otherwise the timer and the
 * token's callback race: both end in resume() on one shared state, and the first to arrive decides
 * what await_resume() reports.
 */
#include "foundation/task.h"

#include <QTimer>

namespace lumavoce {

namespace {

// Resumes the awaiting coroutine once, at the timer's end or at cancellation, on its own thread.
class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::milliseconds duration, CancellationToken token, Qt::TimerType timerType)
        : m_duration(duration)
        , m_token(std::move(token))
        , m_timerType(timerType)
        , m_shared(std::make_shared<Shared>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto shared = m_shared;
        shared->handle = handle;
        QObject* context = detail::currentThreadContext();
        shared->timer.setSingleShot(true);
        shared->timer.setTimerType(m_timerType);
        // The timer belongs to `shared`: its connection holds it weakly, or neither would ever go.
        std::weak_ptr<Shared> weak = shared;
        QObject::connect(&shared->timer, &QTimer::timeout, context, [weak] {
            if (auto alive = weak.lock())
                resume(alive, false);
        });
        shared->timer.start(m_duration);
        // Cancellation posts to the awaiting thread's context instead of calling resume()
        // directly, so the timer and the `resumed` flag are used there.
        shared->registration =
            m_token.onCancelled([shared, context] { detail::postTo(context, [shared] { resume(shared, true); }); });
    }

    bool await_resume()
    {
        // A cancellation already posted by now still holds `shared`; it finds `resumed` set and
        // returns without touching the handle.
        m_shared->registration.reset();
        return m_shared->cancelled;
    }

private:
    struct Shared {
        QTimer timer;
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool cancelled = false;
        CancellationRegistration registration;
    };

    static void resume(const std::shared_ptr<Shared>& shared, bool cancelled)
    {
        if (shared->resumed)
            return;
        shared->resumed = true;
        shared->cancelled = cancelled;
        shared->timer.stop();
        // This may run the coroutine to its end and destroy the awaiter, so the flags are set
        // first; the calling lambda's own reference keeps the state alive until the call returns.
        shared->handle.resume();
    }

    std::chrono::milliseconds m_duration;
    CancellationToken m_token;
    Qt::TimerType m_timerType;
    std::shared_ptr<Shared> m_shared;
};

} // namespace

QCoro::Task<Status<CancellationError>> sleepFor(std::chrono::milliseconds duration, CancellationToken token,
                                                Qt::TimerType timerType)
{
    if (token.isCancelled())
        co_return fail(CancellationError{});
    SleepAwaiter awaiter(duration, token, timerType);
    const bool cancelled = co_await awaiter;
    if (cancelled)
        co_return fail(CancellationError{});
    co_return success();
}

} // namespace lumavoce
