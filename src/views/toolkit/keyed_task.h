#pragma once

// Work that depends on a changing value (the open book, the playing segment, a search request,
// the spoken line) runs as a task keyed by that value:
//
//   KeyedTask<QString, Lines, CancellationError> m_lines{
//       [](const QString& id, CancellationToken token) -> QCoro::Task<Result<Lines, CancellationError>> { ... },
//       [this](const Result<Lines, CancellationError>& result) { apply(result); }};
//   m_lines.setKey(blockID);   // a different key cancels the old run and starts a new one
//
// A key equal (by the key's own ==) to the current one does not restart. A result applies only
// while its run's generation and key are still current; a cancellation never reaches `apply`.
// GUI thread only (the owner's); destroying the owner cancels the run and drops its result.

#include "foundation/event_loop_yield.h"
#include "foundation/task_slot.h"
#include "foundation/thread_context.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

template<class Key, class T, CancellableError E>
class KeyedTask {
public:
    using ResultType = Result<T, E>;
    using Body = std::function<QCoro::Task<ResultType>(const Key&, CancellationToken)>;
    using Apply = std::function<void(const ResultType&)>;

    KeyedTask(Body body, Apply apply)
        : m_state(std::make_shared<State>(State{std::move(body), std::move(apply), {}, {}, 0}))
    {
    }
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Starts a run for `key` unless it equals the current key; true when a run started.
    bool setKey(const Key& key)
    {
        if (m_state->key && *m_state->key == key)
            return false;
        start(key);
        return true;
    }

    // Starts a new run for `key` even when it equals the current key.
    void restart(const Key& key) { start(key); }

    // Cancels the run and forgets the key; nothing of it applies any more.
    void cancel()
    {
        m_state->slot.cancel();
        m_state->key.reset();
    }

    const std::optional<Key>& key() const { return m_state->key; }
    // Runs started so far, for tests and diagnostics.
    quint64 runs() const { return m_state->runs; }

private:
    struct State {
        Body body;
        Apply apply;
        TaskSlot<T, E> slot;
        std::optional<Key> key;
        quint64 runs = 0;
    };

    void start(const Key& key)
    {
        m_state->key = key;
        ++m_state->runs;
        Body body = m_state->body;
        const Generation::Ticket ticket =
            m_state->slot.start([body, key](CancellationToken token) { return body(key, token); });
        [[maybe_unused]] auto detached = watch(m_state, ticket, key);
    }

    static QCoro::Task<void> watch(std::weak_ptr<State> weak, Generation::Ticket ticket, Key key)
    {
        TaskHandle<T, E> handle;
        if (auto state = weak.lock())
            handle = state->slot.task();
        ResultType result = co_await handle.join();
        auto state = weak.lock();
        if (!state || !state->slot.isCurrent(ticket) || !state->key || !(*state->key == key))
            co_return;
        if (!result && isCancellation(result.error()))
            co_return;
        if (state->apply)
            state->apply(result);
    }

    std::shared_ptr<State> m_state;
};

} // namespace lumavoce
