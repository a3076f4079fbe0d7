#pragma once

// Runs a Qt event loop until a QCoro task finishes or a time limit passes, so that a broken
// task fails its test instead of hanging it. Include as "support/bounded_wait.h".

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace lumavoce::testing {

template<class T>
std::optional<T> waitBounded(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    struct State {
        std::optional<T> value;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    // The task lives in the runner's frame, so a task that outlasts the limit stays valid.
    auto runner = [](QCoro::Task<T> inner, std::weak_ptr<State> weak) -> QCoro::Task<void> {
        T value = co_await inner;
        if (auto alive = weak.lock()) {
            alive->value.emplace(std::move(value));
            alive->loop.quit();
        }
    };
    [[maybe_unused]] auto detached = runner(std::move(task), weak);
    if (!state->value) {
        QTimer::singleShot(limit, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return std::move(state->value);
}

// For tasks without a value: true when the task finished in time.
inline bool waitBounded(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    return waitBounded(wrapped(std::move(task)), limit).has_value();
}

// Runs the event loop until `done()` holds or the limit passes; gives `done()`.
template<class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

// Lets queued calls run for a while (for checks that something does NOT happen).
inline void spinEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace lumavoce::testing
