/*
 * Checks the coroutine tools together: tokens carry cancellation, TaskHandle shares one running
 * body among several joiners, and Generation and TaskSlot tell a current request from an outdated
 * one. Bodies mostly sleep through sleepFor, which a token can end early. The tests wait with
 * bounded helpers, so a lost wake-up fails instead of hanging. Sleeps of 60 s stand against waits
 * of at most a few seconds where an early end has to be proved.
 */
#include "support/bounded_wait.h"
#include "foundation/generation.h"
#include "foundation/serial_worker.h"
#include "foundation/task.h"
#include "foundation/task_slot.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <variant>

namespace lumavoce {
namespace {

using testing::spinEventLoop;
using testing::waitBounded;
using testing::waitUntil;
using namespace std::chrono_literals;

enum class LoadError { missing, cancelled };
using LoadResult = Result<int, LoadError>;
using LoadTask = TaskHandle<int, LoadError>;

// A body that waits until its token is cancelled (or a long time), then gives `value`.
QCoro::Task<LoadResult> slowBody(CancellationToken token, int value, bool* sawCancellation = nullptr)
{
    // A failed sleep means that the token was cancelled. The body then sets the optional flag,
    // which lets a test see that the cancellation reached the body and not just its joiners.
    auto slept = co_await sleepFor(60s, token);
    if (!slept) {
        if (sawCancellation)
            *sawCancellation = true;
        co_return fail(LoadError::cancelled);
    }
    co_return value;
}

TEST(CancellationToken, CancelsOnceAndReachesChildrenAndCallbacks)
{
    CancellationToken parent;
    CancellationToken child = parent.child();
    CancellationToken grandchild = child.child();
    int calls = 0;
    // The returned registration has to be kept: resetting it, as done with the other one below,
    // removes the callback before the cancellation comes.
    auto registration = child.onCancelled([&] { ++calls; });
    int droppedCalls = 0;
    auto dropped = parent.onCancelled([&] { ++droppedCalls; });
    dropped.reset();

    child.child().cancel(); // a child never cancels its parent
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    // The repeated cancel must have no effect, which is why calls is still 1 afterwards.
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(droppedCalls, 0);
    EXPECT_EQ(child.check().error(), CancellationError{});

    int late = 0;
    auto afterwards = parent.onCancelled([&] { ++late; });
    EXPECT_EQ(late, 1); // an already cancelled token calls back at once
}

// An error in struct form takes part in cancellation through its static cancelled() and its
// isCancellation(). The next test compares it with an enum that has a cancelled value and a
// variant that can hold CancellationError.
struct StructError {
    enum class Kind { io, cancelled } kind = Kind::io;
    static StructError cancelled() { return {Kind::cancelled}; }
    bool isCancellation() const { return kind == Kind::cancelled; }
    bool operator==(const StructError&) const = default;
};

TEST(CancellationToken, EveryErrorShapeExpressesCancellation)
{
    using Variant = std::variant<LoadError, CancellationError>;
    EXPECT_TRUE(isCancellation(cancellationErrorAs<LoadError>()));
    EXPECT_FALSE(isCancellation(LoadError::missing));
    EXPECT_TRUE(isCancellation(cancellationErrorAs<Variant>()));
    // In a variant it is the CancellationError alternative that counts. LoadError::cancelled
    // stored in one is not recognised, although the same value on its own would be.
    EXPECT_FALSE(isCancellation(Variant(LoadError::cancelled)));
    EXPECT_TRUE(isCancellation(cancellationErrorAs<StructError>()));
    EXPECT_FALSE(isCancellation(StructError{}));
    // An int has no way to express cancellation, so the concept rejects it at compile time.
    static_assert(!CancellableError<int>);
}

TEST(TaskHandle, EveryJoinerGetsTheResult)
{
    auto task = LoadTask::start([](CancellationToken token) -> QCoro::Task<LoadResult> {
        auto slept = co_await sleepFor(5ms, token);
        if (!slept)
            co_return fail(LoadError::cancelled);
        co_return 42;
    });
    // Both joins are made before the body finishes, so one result has to serve two waiting
    // coroutines.
    auto first = task.join();
    auto second = task.join();
    EXPECT_EQ(waitBounded(std::move(first)), LoadResult(42));
    EXPECT_EQ(waitBounded(std::move(second)), LoadResult(42));
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(waitBounded(task.join()), LoadResult(42)); // late joiners too
}

TEST(TaskHandle, CancelledWaiterCancelsTaskAndEveryJoiner)
{
    bool bodySawCancellation = false;
    auto task = LoadTask::start([&](CancellationToken token) { return slowBody(token, 1, &bodySawCancellation); });
    // This token belongs to one joiner and not to the task. Cancelling it still cancels the whole
    // task, so the second joiner, which passed no token, gets the cancellation too.
    CancellationToken waiter;
    auto cancelledJoin = task.join(waiter);
    auto otherJoin = task.join();
    QTimer::singleShot(5ms, [waiter] { waiter.cancel(); });

    EXPECT_EQ(waitBounded(std::move(cancelledJoin)), LoadResult(fail(LoadError::cancelled)));
    EXPECT_EQ(waitBounded(std::move(otherJoin)), LoadResult(fail(LoadError::cancelled)));
    EXPECT_TRUE(task.token().isCancelled());
    // The joiners may resume before the body does, so the flag is polled rather than read once.
    EXPECT_TRUE(waitUntil([&] { return bodySawCancellation; }));
}

TEST(TaskHandle, CancellationFinishesWithoutWaitingForTheBody)
{
    // The body ignores its own token: the joiners still resume at once, and its late value is
    // dropped.
    CancellationToken release;
    bool bodyFinished = false;
    auto task = LoadTask::start([release, &bodyFinished](CancellationToken) -> QCoro::Task<LoadResult> {
        co_await sleepFor(60s, release);
        bodyFinished = true;
        co_return 7;
    });
    auto join = task.join();
    task.cancel();
    EXPECT_EQ(waitBounded(std::move(join), 5s), LoadResult(fail(LoadError::cancelled)));
    // The body is still asleep on its separate token, which proves that the join didn't wait for
    // it.
    EXPECT_FALSE(bodyFinished);
    release.cancel();
    EXPECT_TRUE(waitUntil([&] { return bodyFinished; }));
    // Gives the event loop another turn after the body has ended, so that its value 7 has a chance
    // to arrive. The stored result must remain the cancellation.
    spinEventLoop(1ms);
    EXPECT_EQ(task.result(), std::optional<LoadResult>(fail(LoadError::cancelled)));
}

TEST(TaskHandle, JoinersResumeOnTheOwnerThreadAfterWorkElsewhere)
{
    SerialWorker worker(QStringLiteral("test worker"));
    QThread* owner = QThread::currentThread();
    auto task = LoadTask::start([&worker, owner](CancellationToken token) -> QCoro::Task<LoadResult> {
        auto ranOn =
            co_await worker.run(token, []() -> Result<QThread*, LoadError> { return QThread::currentThread(); });
        if (!ranOn)
            co_return ranOn.failure();
        // The body checks both halves itself: the job must have run off the owner thread, and the
        // code after co_await must be back on it. Either fault comes out as missing instead of 1.
        if (*ranOn == owner || QThread::currentThread() != owner)
            co_return fail(LoadError::missing);
        co_return 1;
    });
    EXPECT_EQ(waitBounded(task.join()), LoadResult(1));
}

TEST(Generation, StaleResultIsDropped)
{
    // The owner pattern: a newer request cancels the older one and takes a new generation; the
    // older task's result arrives later and is not applied.
    Generation generation;
    std::optional<int> applied;
    auto request = [&](int value) {
        const Generation::Ticket ticket = generation.advance();
        auto task = LoadTask::start([value](CancellationToken) -> QCoro::Task<LoadResult> {
            // Request 1 sleeps 30 ms and request 2 sleeps 5 ms, so the older one finishes last.
            // The fresh token keeps the sleep from being cut short.
            co_await sleepFor(value == 1 ? 30ms : 5ms, CancellationToken());
            co_return value;
        });
        return [&, task, ticket]() -> QCoro::Task<void> {
            auto result = co_await task.join();
            // Both results arrive as successes, so the ticket decides. The newer sets applied to
            // 2; the older then brings 1 with an outdated ticket and is dropped.
            if (result && generation.isCurrent(ticket))
                applied = *result;
        };
    };
    // The lambdas are kept in named variables because a lambda coroutine reads its captures from
    // the closure object. Calling a temporary would leave them dangling after the first
    // suspension.
    auto older = request(1);
    auto newer = request(2);
    auto olderApply = older();
    auto newerApply = newer();
    EXPECT_TRUE(waitBounded(std::move(newerApply)));
    EXPECT_TRUE(waitBounded(std::move(olderApply)));
    EXPECT_EQ(applied, 2);
    // Tickets count upwards one at a time, so one less than the current number is the older
    // request's ticket.
    EXPECT_FALSE(generation.isCurrent(generation.current() - 1));
}

TEST(SleepFor, EndsEarlyWhenCancelled)
{
    CancellationToken token;
    QTimer::singleShot(5ms, [token] { token.cancel(); });
    // The early end is reported as an error, while the full sleep below gives success. Callers can
    // thus tell whether the time really passed.
    EXPECT_EQ(waitBounded(sleepFor(60s, token), 5s), Status<CancellationError>(fail(CancellationError{})));
    EXPECT_EQ(waitBounded(sleepFor(1ms, CancellationToken())), Status<CancellationError>(success()));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST(TaskSlot, NewerRequestCancelsTheOlderOne)
{
    TaskSlot<int, LoadError> slot;
    const auto first = slot.start([](CancellationToken token) { return slowBody(token, 1); });
    // The handle is copied now because slot.task() refers to the newer task after the next start.
    // No cancel is called on it: starting the second task is what ends the first.
    auto firstTask = slot.task();
    const auto second = slot.start([](CancellationToken token) -> QCoro::Task<LoadResult> {
        co_await sleepFor(1ms, token);
        co_return 2;
    });
    EXPECT_EQ(waitBounded(firstTask.join()), LoadResult(fail(LoadError::cancelled)));
    EXPECT_EQ(waitBounded(slot.task().join()), LoadResult(2));
    EXPECT_FALSE(slot.isCurrent(first));
    EXPECT_TRUE(slot.isCurrent(second));
    // Cancelling the slot outdates even the newest ticket and leaves an empty task, so a result
    // still under way no longer counts as current.
    slot.cancel();
    EXPECT_FALSE(slot.isCurrent(second));
    EXPECT_FALSE(slot.task().isValid());

    // Joining the empty task gives the cancellation without cancelling the joiner's own token,
    // which may be shared with other work.
    CancellationToken waiter;
    EXPECT_EQ(waitBounded(slot.task().join(waiter)), LoadResult(fail(LoadError::cancelled)));
    EXPECT_FALSE(waiter.isCancelled());
}

} // namespace
} // namespace lumavoce
