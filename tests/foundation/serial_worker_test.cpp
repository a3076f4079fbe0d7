/*
 * Checks a worker that runs jobs one after another on its own thread while callers wait on
 * coroutine tasks. Jobs go in through run, which gives back a task, or through post, which gives
 * nothing back. Atomics and a mutex guard what the jobs share with the test thread.
 */
#include "support/bounded_wait.h"
#include "foundation/serial_worker.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace lumavoce {
namespace {

using ::lumavoce::testing::spinEventLoop;
using ::lumavoce::testing::waitBounded;
using namespace std::chrono_literals;

enum class JobError { cancelled };
using JobResult = Result<int, JobError>;

TEST(SerialWorker, RunsOneJobAtATimeInOrderOffTheCallerThread)
{
    SerialWorker worker;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex orderMutex;
    std::vector<int> order;
    QThread* caller = QThread::currentThread();

    auto job = [&](int index) {
        // The index is copied because job's parameter is gone by the time the worker calls this
        // inner lambda.
        return [&, index] {
            // fetch_add returns the count before adding, so anything but 0 means another job is
            // inside.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::sleep_for(1ms);
            {
                std::lock_guard lock(orderMutex);
                order.push_back(index);
            }
            running.fetch_sub(1);
            return QThread::currentThread();
        };
    };
    std::vector<QCoro::Task<QThread*>> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(worker.run(job(i)));
    for (auto& task : tasks) {
        auto ranOn = waitBounded(std::move(task));
        ASSERT_TRUE(ranOn.has_value());
        EXPECT_NE(*ranOn, caller);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(SerialWorker, CancelledJobIsSkippedAndCancelledWaiterResumesAtOnce)
{
    SerialWorker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> skippedJobRan{false};

    CancellationToken blockerToken;
    // The job may block for 10 s but its waiter is given 5 s, so a waiter that needed the job to
    // end would time out.
    auto blocker = worker.run(blockerToken, [released]() -> JobResult {
        released.wait_for(10s);
        return 1;
    });
    CancellationToken queuedToken;
    auto queued = worker.run(queuedToken, [&]() -> JobResult {
        skippedJobRan = true;
        return 2;
    });

    queuedToken.cancel();
    QTimer::singleShot(5ms, [blockerToken] { blockerToken.cancel(); });
    // The blocker is still running: its waiter resumes with the cancellation all the same.
    EXPECT_EQ(waitBounded(std::move(blocker), 5s), JobResult(fail(JobError::cancelled)));
    release.set_value();
    EXPECT_EQ(waitBounded(std::move(queued), 5s), JobResult(fail(JobError::cancelled)));
    EXPECT_EQ(waitBounded(worker.run([] { return 3; })), 3); // the worker goes on
    // Job 3 was queued later and has finished, so the skipped job's turn has certainly passed.
    EXPECT_FALSE(skippedJobRan);
}

TEST(SerialWorker, DestructorRunsWhatWasQueued)
{
    std::atomic<int> ran{0};
    {
        // The inner scope ends the worker before the count is read. The jobs refer to ran, so it
        // is declared outside and outlives them.
        SerialWorker worker;
        for (int i = 0; i < 5; ++i)
            worker.post([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
    }
    EXPECT_EQ(ran, 5);
}

} // namespace
} // namespace lumavoce
