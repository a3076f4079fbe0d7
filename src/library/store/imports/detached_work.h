#pragma once

// Blocking work handed to the shared thread pool and awaited from the GUI thread. The work is
// not tied to the awaiting task: cancelling that task leaves the work to run to its end, and the
// awaiting coroutine resumes on its own thread once it has.

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace lumavoce {

// `job` owns what it uses (capture by value): it may outlive the awaiting coroutine.
template<class F>
QCoro::Task<std::invoke_result_t<F&>> runDetached(F job)
{
    QFuture<std::invoke_result_t<F&>> future = QtConcurrent::run(std::move(job));
    co_return co_await future;
}

} // namespace lumavoce
