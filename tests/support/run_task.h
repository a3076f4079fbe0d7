#pragma once

// Runs a QCoro task to completion from a plain test body, spinning the event loop for at most
// `timeout`; a task that does not finish in time fails the test instead of hanging it.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lumavoce::testing {

// Spins the event loop until `done()` holds or `timeout` passes; false on timeout.
template<class Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// A task started in the background; `result` is set when it finishes. Keep the object (and
// whatever the task uses) alive until then.
template<class T>
struct Launched {
    std::optional<T> result;
    QCoro::Task<void> driver;
};

template<class T>
std::unique_ptr<Launched<T>> launch(QCoro::Task<T> task)
{
    auto launched = std::make_unique<Launched<T>>();
    auto drive = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
        out.emplace(co_await std::move(inner));
    };
    launched->driver = drive(std::move(task), launched->result);
    return launched;
}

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
