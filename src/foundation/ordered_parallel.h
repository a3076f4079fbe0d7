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
};

namespace detail {
// Names the calling worker thread and lowers its scheduling priority.
void enterParallelWorker();
} // namespace detail

template<typename Work, typename Consume>
void forEachInOrder(qsizetype count, const ParallelOptions& options, Work work, Consume consume)
{
    using R = std::invoke_result_t<Work&, qsizetype>;
    static_assert(std::is_invocable_r_v<bool, Consume&, qsizetype, R&&>,
                  "consume(index, result) must take the work's result and answer whether to go on");
    if (count <= 0)
        return;
    const int workers = int(std::min<qsizetype>(options.workers, count));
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
    std::condition_variable changed;
    qsizetype next = 0;
    qsizetype consumed = 0;
    bool stopped = false;

    const auto run = [&] {
        detail::enterParallelWorker();
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopped || next >= count || next < consumed + window; });
            if (stopped || next >= count)
                return;
            const qsizetype index = next++;
            lock.unlock();
            std::optional<R> result(std::in_place, work(index));
            lock.lock();
            Slot& slot = slots[size_t(index % window)];
            slot.result = std::move(result);
            slot.index = index;
            changed.notify_all();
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
            changed.wait(lock, [&] { return slot.index == index; });
            result = std::move(slot.result);
            slot.result.reset();
            slot.index = -1;
        }
        const bool goOn = consume(index, std::move(*result));
        {
            const std::lock_guard lock(mutex);
            if (goOn)
                consumed = index + 1;
            else
                stopped = true;
        }
        changed.notify_all();
        if (!goOn)
            break;
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace lumavoce
