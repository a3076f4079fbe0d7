#pragma once

// The owner's one running task of a kind ("the current preparation", "the page search"): a newer
// request cancels the older one and takes a new generation, and the owner applies a result only
// while the generation it was started with is still current.
//
//   const auto ticket = m_search.start([..](CancellationToken token) -> QCoro::Task<...> { ... });
//   auto result = co_await m_search.task().join();
//   if (!m_search.isCurrent(ticket)) co_return;   // superseded or cancelled meanwhile
//
// Owner thread only.

#include "foundation/generation.h"
#include "foundation/task.h"

namespace lumavoce {

template<class T, CancellableError E>
class TaskSlot {
public:
    // Cancels the running task, if any, takes a new generation and starts `body` (see
    // TaskHandle::start). Returns the new generation.
    template<class Body>
    Generation::Ticket start(Body body)
    {
        m_task.cancel();
        const Generation::Ticket ticket = m_generation.advance();
        m_task = TaskHandle<T, E>::start(std::move(body));
        return ticket;
    }

    // Cancels the running task and takes a new generation, so no earlier result applies.
    void cancel()
    {
        m_task.cancel();
        m_task = TaskHandle<T, E>();
        m_generation.advance();
    }

    // The task of the current generation (an empty handle after cancel()).
    const TaskHandle<T, E>& task() const { return m_task; }
    bool isCurrent(Generation::Ticket ticket) const { return m_generation.isCurrent(ticket); }

private:
    TaskHandle<T, E> m_task;
    Generation m_generation;
};

} // namespace lumavoce
