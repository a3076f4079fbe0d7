#pragma once

// Runs a QCoro task to completion from a plain test body, spinning the event loop for at most
// `timeout`; a task that does not finish in time fails the test instead of hanging it.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace lumavoce::testing {

template<class T>
std::optional<T> runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    std::optional<T> result;
    bool done = false;
    auto driver = [](QCoro::Task<T> inner, std::optional<T>& out, bool& finished) -> QCoro::Task<void> {
        out.emplace(co_await std::move(inner));
        finished = true;
    };
    auto running = driver(std::move(task), result, done);
    QDeadlineTimer deadline(timeout);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    EXPECT_TRUE(done) << "task did not finish in time";
    return result;
}

} // namespace lumavoce::testing
