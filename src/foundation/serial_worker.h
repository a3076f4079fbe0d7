#pragma once

// SerialWorker: one thread that runs blocking work (files, models, inference) one job at a
// time, in the order the jobs were queued, off the GUI thread.
//
//   SerialWorker m_worker{QStringLiteral("extractor")};
//   auto bytes = co_await m_worker.run(token, [path] { return readWholeBook(path); });
//
// g++ 12 may destroy a temporary twice when it has a destructor and sits in a co_await
// expression: keep awaiters in named variables (as below) rather than temporaries.
//
// Ownership and threads: the owner creates and destroys the worker on one thread. Jobs own
// what they use (capture by value): a waiting caller may resume and go away while its job is
// still running. Jobs must not throw. The awaiting coroutine resumes on its own thread, which
// must run a Qt event loop; it is never resumed inside the worker thread. The destructor runs
// every job already queued (cancelled ones are skipped), then joins the thread.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/thread_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QThread;

namespace lumavoce {

namespace detail {
template<class>
inline constexpr bool isResult = false;
template<class T, class E>
inline constexpr bool isResult<Result<T, E>> = true;
} // namespace detail

class SerialWorker {
public:
    explicit SerialWorker(const QString& name = QString());
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `job` without waiting for it.
    void post(std::function<void()> job);

    // Runs `job()` on the worker after every job queued before it; gives its return value.
    template<class F>
    QCoro::Task<std::invoke_result_t<F&>> run(F job)
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            auto shared = std::make_shared<F>(std::move(job));
            Awaiter<bool> awaiter(
                this,
                [shared] {
                    (*shared)();
                    return true;
                },
                std::nullopt);
            co_await awaiter;
        } else {
            auto shared = std::make_shared<F>(std::move(job));
            Awaiter<R> awaiter(
                this, [shared] { return (*shared)(); }, std::nullopt);
            std::optional<R> value = co_await awaiter;
            co_return std::move(*value);
        }
    }

    // Like run(), for jobs that return Result<T, E> where E can express cancellation. A job
    // whose token is cancelled before it starts does not run; a caller whose token is cancelled
    // while it waits resumes at once with the cancellation error (the job's result, if it is
    // still running, is dropped). The job may check the token itself between steps.
    template<class F>
    requires detail::isResult<std::invoke_result_t<F&>> QCoro::Task<std::invoke_result_t<F&>> run(
        CancellationToken token, F job)
    {
        using R = std::invoke_result_t<F&>;
        using E = typename R::error_type;
        if (token.isCancelled())
            co_return fail(cancellationErrorAs<E>());
        auto shared = std::make_shared<F>(std::move(job));
        Awaiter<R> awaiter(
            this,
            [token, shared]() -> std::optional<R> {
                if (token.isCancelled())
                    return std::nullopt;
                return (*shared)();
            },
            token);
        std::optional<R> outcome = co_await awaiter;
        if (!outcome)
            co_return fail(cancellationErrorAs<E>());
        co_return std::move(*outcome);
    }

private:
    // Hands the job to the worker and resumes the awaiting coroutine on its own thread.
    // Gives the job's value, or nothing when the token was cancelled first.
    template<class R>
    class Awaiter {
    public:
        template<class Job>
        Awaiter(SerialWorker* worker, Job&& job, std::optional<CancellationToken> token)
            : m_worker(worker)
            , m_shared(std::make_shared<Shared>())
            , m_token(std::move(token))
        {
            m_shared->job = std::forward<Job>(job);
        }

        bool await_ready() const noexcept { return false; }

        void await_suspend(std::coroutine_handle<> handle)
        {
            auto shared = m_shared;
            shared->handle = handle;
            shared->context = detail::currentThreadContext();
            m_worker->post([shared] {
                auto value = shared->job();
                shared->job = nullptr;
                postResume(shared, std::move(value));
            });
            if (m_token) {
                shared->registration = m_token->onCancelled([shared] { postResume(shared, std::nullopt); });
            }
        }

        std::optional<R> await_resume()
        {
            m_shared->registration.reset();
            return std::move(m_shared->value);
        }

    private:
        struct Shared {
            std::function<std::optional<R>()> job;
            std::coroutine_handle<> handle;
            QObject* context = nullptr;
            std::optional<R> value;
            bool resumed = false; // touched on the awaiting thread only
            CancellationRegistration registration;
        };

        static void postResume(const std::shared_ptr<Shared>& shared, std::optional<R> value)
        {
            detail::postTo(shared->context, [shared, value = std::move(value)]() mutable {
                if (shared->resumed)
                    return;
                shared->resumed = true;
                shared->value = std::move(value);
                shared->handle.resume();
            });
        }

        SerialWorker* m_worker;
        std::shared_ptr<Shared> m_shared;
        std::optional<CancellationToken> m_token;
    };

    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    QThread* m_thread = nullptr;
};

} // namespace lumavoce
