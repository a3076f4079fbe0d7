#pragma once

// Posting work back to a thread's event loop.

#include <QObject>

#include <utility>

namespace lumavoce::detail {

// An object that lives on the calling thread for as long as the thread does, used as the target
// of queued calls that must run on this thread. The thread must run a Qt event loop for such
// calls to run.
QObject* currentThreadContext();

// Runs `function` on the thread of `context` through its event loop (also when called on that
// thread, so that callers are never re-entered).
template<class F>
void postTo(QObject* context, F&& function)
{
    QMetaObject::invokeMethod(context, std::forward<F>(function), Qt::QueuedConnection);
}

} // namespace lumavoce::detail
