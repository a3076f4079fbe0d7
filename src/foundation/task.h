#pragma once

// Owned, cancellable asynchronous tasks on QCoro.
//
//   TaskHandle<Plan, PlanningError> work = TaskHandle<Plan, PlanningError>::start(
//       [this](CancellationToken token) -> QCoro::Task<Result<Plan, PlanningError>> {
//           auto pages = co_await m_worker.run(token, [..] { return readPages(..); });
//           if (!pages) co_return pages.failure();
//           ...
//       });
//   ...
//   Result<Plan, PlanningError> plan = co_await work.join(myToken);
//
// A task starts at once on the calling thread (its owner thread, which must run a Qt event
// loop) and runs until its body returns. Its owner keeps the handle; cancelling it cancels the
// token the body was given and finishes the task at once with E's cancellation case: every
// joiner resumes with that error without waiting for the body, whose late result is dropped.
// A joiner whose own token is cancelled while it waits cancels the task (and so resumes with
// the cancellation error, like every other joiner).
//
// Thread contract: start(), join(), isFinished() and result() are called on the owner thread,
// and joiners resume there (never inside the call that finished the task: resumption is posted
// to the event loop). cancel() and the token may be used from any thread.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/thread_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThread>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavoce {

template<class T, CancellableError E>
class TaskHandle {
public:
    using ResultType = Result<T, E>;

    // An empty handle: not valid, never finishes.
    TaskHandle() = default;

    // Starts `body(token)` at once; `body` returns QCoro::Task<Result<T, E>>. The body object is
    // kept alive until its coroutine has finished, so a lambda may own what the body uses.
    template<class Body>
    requires std::is_invocable_r_v<QCoro::Task<ResultType>, Body&, CancellationToken> static TaskHandle start(
        Body body, CancellationToken token = CancellationToken())
    {
        TaskHandle handle;
        handle.m_state = std::make_shared<State>(std::move(token));
        auto state = handle.m_state;
        state->self = state;
        std::weak_ptr<State> weak = state;
        state->cancelRegistration = state->token.onCancelled([weak] {
            if (auto strong = weak.lock())
                strong->finishFromAnyThread(fail(cancellationErrorAs<E>()));
        });
        [[maybe_unused]] auto detached = run(std::move(state), std::move(body));
        return handle;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->result.has_value(); }
    // The result once finished.
    const std::optional<ResultType>& result() const
    {
        static const std::optional<ResultType> none;
        return m_state ? m_state->result : none;
    }

    void cancel() const
    {
        if (m_state)
            m_state->token.cancel();
    }
    CancellationToken token() const { return m_state ? m_state->token : CancellationToken(); }

    // Waits for the task's result; any number of joiners may wait at once and each gets it.
    // Cancelling `waiter` while waiting cancels the task. An empty handle gives the cancellation
    // error at once and leaves `waiter` alone: it may be shared with other work.
    QCoro::Task<ResultType> join(CancellationToken waiter = CancellationToken()) const
    {
        auto state = m_state;
        if (!state)
            co_return fail(cancellationErrorAs<E>());
        if (!state->result) {
            JoinAwaiter awaiter{state, waiter, {}};
            co_await awaiter;
        }
        co_return *state->result;
    }

private:
    struct State {
        explicit State(CancellationToken t)
            : token(std::move(t))
            , context(detail::currentThreadContext())
        {
        }

        void finishFromAnyThread(ResultType value)
        {
            if (QThread::currentThread() == context->thread()) {
                finish(std::move(value));
                return;
            }
            auto strong = self.lock();
            detail::postTo(context, [strong, value = std::move(value)]() mutable {
                if (strong)
                    strong->finish(std::move(value));
            });
        }

        // Owner thread only.
        void finish(ResultType value)
        {
            if (result)
                return;
            result.emplace(std::move(value));
            auto pending = std::move(waiters);
            waiters.clear();
            for (std::coroutine_handle<> waiter : pending)
                detail::postTo(context, [waiter] { waiter.resume(); });
        }

        CancellationToken token;
        QObject* context;
        std::optional<ResultType> result;
        std::vector<std::coroutine_handle<>> waiters;
        CancellationRegistration cancelRegistration;
        std::weak_ptr<State> self;
    };

    struct JoinAwaiter {
        std::shared_ptr<State> state;
        CancellationToken waiter;
        std::shared_ptr<CancellationRegistration> registration;

        bool await_ready() const noexcept { return state->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            state->waiters.push_back(handle);
            CancellationToken task = state->token;
            registration = std::make_shared<CancellationRegistration>(waiter.onCancelled([task] { task.cancel(); }));
        }
        void await_resume() noexcept { }
    };

    template<class Body>
    static QCoro::Task<void> run(std::shared_ptr<State> state, Body body)
    {
        QCoro::Task<ResultType> work = body(state->token);
        ResultType value = co_await work;
        state->finishFromAnyThread(std::move(value));
    }

    std::shared_ptr<State> m_state;
};

// Suspends the calling coroutine for `duration` on its own thread's event loop; ends early with
// CancellationError when `token` is cancelled (also when it already is). Qt's default coarse
// timer may fire up to 5 % early or late; waits that pace playback ask for Qt::PreciseTimer.
QCoro::Task<Status<CancellationError>> sleepFor(std::chrono::milliseconds duration, CancellationToken token,
                                                Qt::TimerType timerType = Qt::CoarseTimer);

} // namespace lumavoce
