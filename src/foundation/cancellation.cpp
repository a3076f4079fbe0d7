#include "foundation/cancellation.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace lumavoce {

struct CancellationToken::State {
    std::mutex mutex;
    std::condition_variable callbacksDone;
    bool cancelled = false;
    bool runningCallbacks = false;
    std::thread::id cancellingThread;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
    // Keeps the parent's callback registered for as long as this (child) token lives.
    CancellationRegistration parentLink;

    void cancel()
    {
        std::map<quint64, std::function<void()>> toRun;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            cancelled = true;
            runningCallbacks = true;
            cancellingThread = std::this_thread::get_id();
            toRun.swap(callbacks);
        }
        for (auto& [id, callback] : toRun)
            callback();
        // What the callbacks hold goes before an unregistering thread is let through, so that
        // it is never released here, on a thread that does not own it.
        toRun.clear();
        {
            std::lock_guard lock(mutex);
            runningCallbacks = false;
        }
        callbacksDone.notify_all();
    }

    void unregister(quint64 id)
    {
        std::unique_lock lock(mutex);
        callbacks.erase(id);
        // A callback may be running on another thread right now: wait until it has returned,
        // so that whatever it touches outlives it. On the cancelling thread itself, waiting
        // would never end.
        if (runningCallbacks && cancellingThread != std::this_thread::get_id())
            callbacksDone.wait(lock, [this] { return !runningCallbacks; });
    }
};

CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    m_state->cancel();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

Status<CancellationError> CancellationToken::check() const
{
    if (isCancelled())
        return fail(CancellationError{});
    return success();
}

CancellationToken CancellationToken::child() const
{
    CancellationToken child;
    std::weak_ptr<State> weak = child.m_state;
    child.m_state->parentLink = onCancelled([weak] {
        if (auto state = weak.lock())
            state->cancel();
    });
    return child;
}

CancellationRegistration CancellationToken::onCancelled(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(m_state, id);
        }
    }
    callback();
    return CancellationRegistration();
}

CancellationRegistration::CancellationRegistration(std::shared_ptr<CancellationToken::State> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    if (m_state)
        m_state->unregister(m_id);
    m_state.reset();
    m_id = 0;
}

} // namespace lumavoce
