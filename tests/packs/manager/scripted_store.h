/*
 * Each store operation appends a Call to the list for its kind and suspends on it until the test,
 * or a cancelled token, calls answer(). The waiting coroutine is then resumed through a post to
 * the answering thread's context, not inside answer(), so a test has to let posted work run before
 * it can see the result. The list and the waiting coroutine share ownership of the call.
 */
#pragma once

// A pack store whose answers the test gives, in any order. Each call waits until answered;
// calls that honour cancellation answer with the cancellation as soon as their token is cancelled.

#include "foundation/thread_context.h"
#include "packs/manager/pack_store_operations.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce::testing {

// The first answer wins. There is room for one waiter: a second wait() that suspends would replace
// the stored handle, and the first waiter would not be resumed.
template<class T>
class Call {
public:
    ModelPackProgressHandler progress;
    CancellationRegistration cancelled;

    bool answered() const { return m_value.has_value(); }
    void answer(T value)
    {
        // A call already cancelled keeps that result when answerAll() reaches it later.
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        // With no handle stored yet nothing is posted; await_ready() later finds the value and the
        // waiter does not suspend.
        if (m_handle)
            detail::postTo(detail::currentThreadContext(), [handle = m_handle] { handle.resume(); });
    }
    auto wait()
    {
        struct Awaiter {
            Call* call;
            bool await_ready() const noexcept { return call->m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { call->m_handle = handle; }
            T await_resume() { return *call->m_value; }
        };
        return Awaiter{this};
    }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_handle;
};

class ScriptedStore final : public PackStoreOperations {
public:
    using Done = Status<ModelPackStoreError>;
    using Installed = Result<ModelPackReceipt, ModelPackStoreError>;

    // Read when a call is made, so changing it affects later calls only.
    bool honoursCancellation = true;
    // Answered calls are not removed, so index 1 stays the second call of its kind.
    std::vector<std::shared_ptr<Call<ModelPackState>>> statusCalls;
    std::vector<std::shared_ptr<Call<Done>>> verifyCalls;
    std::vector<std::shared_ptr<Call<Done>>> removeCalls;
    std::vector<std::shared_ptr<Call<Installed>>> installCalls;

    QCoro::Task<ModelPackState> installedState(ModelPackManifest, CancellationToken token) override
    {
        // A status result has no separate error, so cancellation arrives as a failed state
        // carrying the message.
        auto call = track(statusCalls, token, ModelPackState::failed(CancellationError().message()), {});
        auto waiting = call->wait();
        co_return co_await waiting;
    }
    QCoro::Task<Done> verifyInstallation(ModelPackManifest, ModelPackProgressHandler progress,
                                         CancellationToken token) override
    {
        auto call = track(verifyCalls, token, Done(fail(CancellationError{})), progress);
        auto waiting = call->wait();
        co_return co_await waiting;
    }
    QCoro::Task<Done> remove(ModelPackManifest, ModelPackProgressHandler progress, CancellationToken token) override
    {
        auto call = track(removeCalls, token, Done(fail(CancellationError{})), progress);
        auto waiting = call->wait();
        co_return co_await waiting;
    }
    QCoro::Task<Installed> install(ModelPackManifest, QString, ModelPackProgressHandler progress,
                                   CancellationToken token) override
    {
        auto call = track(installCalls, token, Installed(fail(CancellationError{})), progress);
        auto waiting = call->wait();
        co_return co_await waiting;
    }

    // Answers whatever still waits (so no call outlives a test).
    void answerAll()
    {
        for (auto& c : statusCalls)
            c->answer(ModelPackState::notInstalled());
        for (auto& c : verifyCalls)
            c->answer(Done(success()));
        for (auto& c : removeCalls)
            c->answer(Done(success()));
        // Success would need a receipt here, so installs still waiting end as cancelled.
        for (auto& c : installCalls)
            c->answer(Installed(fail(CancellationError{})));
    }

private:
    template<class T>
    std::shared_ptr<Call<T>> track(std::vector<std::shared_ptr<Call<T>>>& calls, const CancellationToken& token,
                                   T onCancel, ModelPackProgressHandler progress)
    {
        auto call = std::make_shared<Call<T>>();
        call->progress = std::move(progress);
        calls.push_back(call);
        if (honoursCancellation) {
            // The call holds the registration, so a callback with a shared_ptr could keep the call
            // alive through itself.
            std::weak_ptr<Call<T>> weak = call;
            call->cancelled = token.onCancelled([weak, onCancel] {
                if (auto alive = weak.lock())
                    alive->answer(onCancel);
            });
        }
        return call;
    }
};

} // namespace lumavoce::testing
