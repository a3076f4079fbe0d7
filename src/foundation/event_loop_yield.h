#pragma once

// An awaitable that suspends the calling coroutine and resumes it after one queued turn of its own
// thread's event loop: code started "as a new task" never runs inside the call that started it,
// and work posted meanwhile (layout, reports of the views) runs first.

#include "foundation/thread_context.h"

#include <coroutine>

namespace lumavoce {

struct EventLoopYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        detail::postTo(detail::currentThreadContext(), [handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

inline EventLoopYield yieldOnce()
{
    return {};
}

} // namespace lumavoce
