#pragma once

// forEachInOrder: spreads independent pieces of one job (the chapters of a book, its pages) over
// a few short-lived worker threads and hands their results back in order on the calling thread.
//
//   forEachInOrder(pages.size(), options,
//       [&](qsizetype i) { return planOne(pages[i]); },               // on a worker, any order
//       [&](qsizetype i, PagePlan&& plan) { return append(plan); });  // here, 0, 1, 2, …
//
// `work` may only read shared state (or state of its own); it must not throw. `consume` runs on
// the calling thread strictly in index order; returning false stops the run: no further
// `consume` calls, no new indexes handed out, and the call returns once work already started has
// finished. At most `window` results wait to be consumed, so memory stays bounded however long
// the job. With one worker everything runs on the calling thread: work(0), consume(0), work(1)…
//
// The workers run at a lower priority than the rest of the process, so that playback keeps its
// share of the processor while a book is being imported.

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace lumavoce {

// The processors this process may run on, at least 1 and at most 8.
int defaultParallelWorkers();

struct ParallelOptions {
    int workers = defaultParallelWorkers(); // 1 or less: everything on the calling thread
    qsizetype window = 0; // results waiting to be consumed at most (never below `workers`); 0 = 4 × workers
    // A worker is started only for every this many indexes: starting threads costs more than a
    // handful of small pieces of work take.
    qsizetype indexesPerWorker = 1;
};

namespace detail {
// Names the calling worker thread and lowers its scheduling priority.
void enterParallelWorker();

inline int workersFor(qsizetype count, const ParallelOptions& options)
{
    const qsizetype perWorker = std::max<qsizetype>(options.indexesPerWorker, 1);
    return int(std::min<qsizetype>(options.workers, (count + perWorker - 1) / perWorker));
}
} // namespace detail

template<typename Work, typename Consume>
void forEachInOrder(qsizetype count, const ParallelOptions& options, Work work, Consume consume)
{
    using R = std::invoke_result_t<Work&, qsizetype>;
    static_assert(std::is_invocable_r_v<bool, Consume&, qsizetype, R&&>,
                  "consume(index, result) must take the work's result and answer whether to go on");
    if (count <= 0)
        return;
    const int workers = detail::workersFor(count, options);
    if (workers <= 1) {
        for (qsizetype index = 0; index < count; ++index) {
            if (!consume(index, work(index)))
                return;
        }
        return;
    }
    const qsizetype window = std::max<qsizetype>(options.window > 0 ? options.window : 4 * qsizetype(workers), workers);

    // Index i waits in slot i % window; an index is handed out only once the one a window before
    // it has been consumed, so a slot is never wanted by two indexes at once.
    struct Slot {
        std::optional<R> result;
        qsizetype index = -1;
    };
    std::vector<Slot> slots(static_cast<size_t>(window));
    std::mutex mutex;
    // Two wake-ups, so that a finished result wakes only the caller waiting for it and a consumed
    // one only a worker waiting for room.
    std::condition_variable resultReady;
    std::condition_variable roomFree;
    qsizetype next = 0;
    qsizetype consumed = 0;
    qsizetype awaited = 0;
    bool stopped = false;

    const auto run = [&] {
        detail::enterParallelWorker();
        std::unique_lock lock(mutex);
        for (;;) {
            roomFree.wait(lock, [&] { return stopped || next >= count || next < consumed + window; });
            if (stopped || next >= count)
                return;
            const qsizetype index = next++;
            lock.unlock();
            std::optional<R> result(std::in_place, work(index));
            lock.lock();
            Slot& slot = slots[size_t(index % window)];
            slot.result = std::move(result);
            slot.index = index;
            if (index == awaited)
                resultReady.notify_one();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(run);

    for (qsizetype index = 0; index < count; ++index) {
        std::optional<R> result;
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[size_t(index % window)];
            awaited = index;
            resultReady.wait(lock, [&] { return slot.index == index; });
            result = std::move(slot.result);
            slot.result.reset();
            slot.index = -1;
        }
        const bool goOn = consume(index, std::move(*result));
        if (!goOn)
            break;
        {
            const std::lock_guard lock(mutex);
            consumed = index + 1;
        }
        roomFree.notify_one(); // one more index may be handed out
    }
    {
        // Done or stopped: workers still waiting for room must all hear it.
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    roomFree.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

// forEachInOrder over batches of consecutive indexes. Handing out and returning a result costs a
// lock and a wake-up; when one index is little work (a page of a plan) that cost rivals the work,
// so the workers take a batch at a time. Results still reach `consume` one index at a time,
// strictly in order, and the first false ends the run (the rest of a batch already started is
// done and dropped). The options' `window` counts batches.
template<typename Work, typename Consume>
void forEachInOrderBatched(qsizetype count, const ParallelOptions& options, Work work, Consume consume)
{
    // Batches per worker: enough that a slow batch does not leave the others idle at the end.
    constexpr qsizetype batchesPerWorker = 8;
    if (count <= 0)
        return;
    const int workers = detail::workersFor(count, options);
    if (workers <= 1) {
        forEachInOrder(count, ParallelOptions{1}, work, consume);
        return;
    }
    using R = std::invoke_result_t<Work&, qsizetype>;
    const qsizetype wanted = std::min(count, qsizetype(workers) * batchesPerWorker);
    const qsizetype size = (count + wanted - 1) / wanted;
    const qsizetype batches = (count + size - 1) / size;
    forEachInOrder(
        batches, ParallelOptions{workers, options.window},
        [&](qsizetype batch) {
            std::vector<R> results;
            const qsizetype end = std::min(count, (batch + 1) * size);
            results.reserve(size_t(end - batch * size));
            for (qsizetype index = batch * size; index < end; ++index)
                results.push_back(work(index));
            return results;
        },
        [&](qsizetype batch, std::vector<R>&& results) {
            for (size_t k = 0; k < results.size(); ++k) {
                if (!consume(batch * size + qsizetype(k), std::move(results[k])))
                    return false;
            }
            return true;
        });
}

} // namespace lumavoce
