#pragma once

// Runs one blocking job (reading files) on the shared thread pool, off the GUI thread, and
// resumes the awaiting coroutine on its own thread with the job's Result. The job inherits
// nothing of its caller: it gets its inputs by value and its own token.
//
//   auto read = runInBackground(token, [folder](const CancellationToken& token) { return load(folder, token); });
//   Result<Documents, Error> documents = co_await read;
//
// Cancelling `token` resumes the caller at once with the cancellation error; the job sees the
// same token (it should check it between steps) and its late result is dropped. The job owns
// what it uses, since its caller may be gone when it ends.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/thread_context.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace lumavoce {

namespace detail {

template<class>
inline constexpr bool isBackgroundResult = false;
template<class T, class E>
inline constexpr bool isBackgroundResult<Result<T, E>> = true;

template<class R>
class BackgroundAwaiter {
public:
    BackgroundAwaiter(std::function<R(const CancellationToken&)> job, CancellationToken token)
        : m_shared(std::make_shared<Shared>())
    {
        m_shared->job = std::move(job);
        m_shared->token = std::move(token);
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto shared = m_shared;
        shared->handle = handle;
        shared->context = currentThreadContext();
        QThreadPool::globalInstance()->start([shared] {
            std::optional<R> value;
            if (!shared->token.isCancelled())
                value = shared->job(shared->token);
            shared->job = nullptr;
            resume(shared, std::move(value));
        });
        shared->registration = shared->token.onCancelled([shared] { resume(shared, std::nullopt); });
    }

    std::optional<R> await_resume()
    {
        m_shared->registration = {};
        return std::move(m_shared->value);
    }

private:
    struct Shared {
        std::function<R(const CancellationToken&)> job;
        CancellationToken token;
        std::coroutine_handle<> handle;
        QObject* context = nullptr;
        std::optional<R> value;
        bool resumed = false; // touched on the awaiting thread only
        CancellationRegistration registration;
    };

    static void resume(const std::shared_ptr<Shared>& shared, std::optional<R> value)
    {
        postTo(shared->context, [shared, value = std::move(value)]() mutable {
            if (shared->resumed)
                return;
            shared->resumed = true;
            shared->value = std::move(value);
            shared->handle.resume();
        });
    }

    std::shared_ptr<Shared> m_shared;
};

} // namespace detail

template<class F>
requires detail::isBackgroundResult<std::invoke_result_t<F&, const CancellationToken&>>
    QCoro::Task<std::invoke_result_t<F&, const CancellationToken&>> runInBackground(CancellationToken token, F job)
{
    using R = std::invoke_result_t<F&, const CancellationToken&>;
    using E = typename R::error_type;
    if (token.isCancelled())
        co_return fail(cancellationErrorAs<E>());
    detail::BackgroundAwaiter<R> awaiter(std::function<R(const CancellationToken&)>(std::move(job)), token);
    std::optional<R> outcome = co_await awaiter;
    if (!outcome)
        co_return fail(cancellationErrorAs<E>());
    co_return std::move(*outcome);
}

} // namespace lumavoce
