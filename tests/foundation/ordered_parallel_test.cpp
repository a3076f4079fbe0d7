/*
 * Checks helpers that compute results for a range of indexes on several threads and hand them over
 * in index order. The first callback produces a result and may run on a worker; the second
 * consumes it on the calling thread and returns false to stop. Between the two lies a window that
 * limits how far production may run ahead of consumption. The tests vary pauses, worker counts and
 * windows, then check order, run counts and the threads used.
 */
#include "foundation/ordered_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace lumavoce {
namespace {

// Uneven work so that later indexes often finish before earlier ones.
void unevenPause(qsizetype index)
{
    // The pause ranges from 0 to 240 microseconds: index 6 gives 12 * 20 = 240 and index 7 gives 1
    // * 20 = 20, so 7 tends to finish first.
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 13 * 20));
}

TEST(OrderedParallel, ConsumesEveryResultOnceInIndexOrder)
{
    struct Case {
        qsizetype count;
        int workers;
        qsizetype window;
    };
    // The cases include no work, one worker, more workers than indexes and a window of 1. A window
    // of 0 does not mean that nothing may wait, as those cases complete too.
    const Case cases[] = {{0, 4, 0}, {1, 4, 0}, {5, 1, 0}, {5, 8, 0}, {200, 2, 0}, {200, 8, 1}, {200, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " workers " << c.workers << " window " << c.window);
        // Atomics cannot be copied or moved, so the vector gets its full size here and cannot grow
        // later.
        std::vector<std::atomic<int>> runs(size_t(c.count));
        std::vector<qsizetype> consumed;
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> offCaller = false;
        forEachInOrder(
            c.count, ParallelOptions{c.workers, c.window},
            [&](qsizetype index) {
                unevenPause(index);
                ++runs[size_t(index)];
                if (std::this_thread::get_id() != caller)
                    offCaller = true;
                return std::make_unique<qsizetype>(index * index); // results need only be movable
            },
            [&](qsizetype index, std::unique_ptr<qsizetype>&& square) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(*square, index * index);
                // No lock is needed, since consuming stays on the calling thread.
                consumed.push_back(index);
                return true;
            });
        // The size is asserted first because the loop below indexes consumed up to count.
        ASSERT_EQ(qsizetype(consumed.size()), c.count);
        for (qsizetype i = 0; i < c.count; ++i) {
            EXPECT_EQ(consumed[size_t(i)], i);
            EXPECT_EQ(runs[size_t(i)], 1);
        }
        // A single worker or a single index must run on the calling thread; otherwise at least one
        // index has to run elsewhere.
        EXPECT_EQ(offCaller.load(), c.workers > 1 && c.count > 1);
    }
}

TEST(OrderedParallel, StopsHandingOutWorkOnceConsumeSaysNo)
{
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        const qsizetype window = 6;
        std::atomic<qsizetype> highest = -1;
        std::vector<qsizetype> consumed;
        forEachInOrder(
            1000, ParallelOptions{workers, window},
            [&](qsizetype index) {
                qsizetype seen = highest;
                // Raises highest to index atomically. A failed exchange reloads seen, so the loop
                // ends once another thread has stored an equal or larger index.
                while (index > seen && !highest.compare_exchange_weak(seen, index)) { }
                unevenPause(index);
                return index;
            },
            [&](qsizetype index, qsizetype&&) {
                consumed.push_back(index);
                return index < 10;
            });
        // Index 10 is itself consumed before its false takes effect, so 0 to 10 make 11 results.
        EXPECT_EQ(consumed.size(), 11u);
        EXPECT_EQ(consumed.back(), 10);
        // Nothing beyond the window after the last consumed result was started.
        EXPECT_LT(highest.load(), 10 + window + 1);
    }
}

TEST(OrderedParallel, KeepsAtMostTheWindowOfResultsWaiting)
{
    const qsizetype window = 5;
    std::atomic<qsizetype> finished = 0;
    qsizetype mostWaiting = 0;
    forEachInOrder(
        300, ParallelOptions{4, window},
        [&](qsizetype index) {
            // Early indexes are slow, so the rest would pile up without the window.
            if (index % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++finished;
            return index;
        },
        [&](qsizetype index, qsizetype&&) {
            // When index is consumed, exactly index results have gone before it, so the difference
            // counts those finished and still held, this one included.
            mostWaiting = std::max(mostWaiting, finished.load() - index);
            return true;
        });
    EXPECT_LE(mostWaiting, window);
    EXPECT_EQ(finished.load(), 300);
}

TEST(OrderedParallel, BatchesKeepTheOrderAndStopAtTheFirstNo)
{
    for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        std::vector<qsizetype> consumed;
        // 101 is prime, so equal batches of any size from 2 to 100 leave a shorter last one.
        std::vector<std::atomic<int>> runs(101);
        forEachInOrderBatched(
            101, ParallelOptions{workers},
            [&](qsizetype index) {
                unevenPause(index);
                ++runs[size_t(index)];
                return index * 3;
            },
            [&](qsizetype index, qsizetype&& tripled) {
                EXPECT_EQ(tripled, index * 3);
                consumed.push_back(index);
                return true;
            });
        ASSERT_EQ(consumed.size(), 101u);
        for (qsizetype i = 0; i < 101; ++i) {
            EXPECT_EQ(consumed[size_t(i)], i);
            EXPECT_EQ(runs[size_t(i)], 1);
        }

        consumed.clear();
        forEachInOrderBatched(
            101, ParallelOptions{workers}, [](qsizetype index) { return index; },
            [&](qsizetype index, qsizetype&&) {
                consumed.push_back(index);
                return index != 40;
            });
        // The stop applies to a single index, not to a batch: results already computed after 40
        // are not consumed.
        EXPECT_EQ(consumed.size(), 41u);
    }
}

TEST(OrderedParallel, StartsAWorkerOnlyForEnoughIndexes)
{
    struct Case {
        qsizetype count;
        qsizetype perWorker;
        size_t mostThreads;
    };
    // 14 indexes are too few for a second worker at 16 each; 40 / 16 is 2.5, which allows three
    // threads; at 1 each the limit of 8 workers applies.
    for (const Case& c : {Case{14, 16, 1}, Case{40, 16, 3}, Case{40, 1, 8}}) {
        SCOPED_TRACE(c.count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        ParallelOptions options{8};
        options.indexesPerWorker = c.perWorker;
        forEachInOrder(
            c.count, options,
            [&](qsizetype index) {
                unevenPause(index);
                // Several workers insert into the set at once, so it needs the lock.
                const std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                return index;
            },
            [](qsizetype, qsizetype&&) { return true; });
        // This is an upper bound because a quick worker may take the work before another one gets
        // any.
        EXPECT_LE(threads.size(), c.mostThreads);
        if (c.mostThreads == 1) {
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
        }
    }
}

TEST(OrderedParallel, DefaultWorkersFollowTheProcessorsAllowed)
{
    const int workers = defaultParallelWorkers();
    // The number depends on the machine, so only its range can be tested.
    EXPECT_GE(workers, 1);
    EXPECT_LE(workers, 8);
}

} // namespace
} // namespace lumavoce
