#pragma once

// forEachInOrder over batches of consecutive items. Handing out and returning one item costs a
// lock and a wake-up of the threads waiting on it; a page's share of a plan is small enough that
// this cost rivals the work, so pages go to the workers a batch at a time. Results still reach
// `consume` one item at a time, strictly in order, and the first false ends the run as in
// forEachInOrder (items later in a batch already started are planned and dropped). The options'
// `window` counts batches.

#include "foundation/ordered_parallel.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace lumavoce {

// Batches per worker: enough that a slow batch does not leave the others idle at the end.
inline constexpr qsizetype parallelBatchesPerWorker = 8;

template<typename Work, typename Consume>
void forEachInOrderBatched(qsizetype count, const ParallelOptions& options, Work work, Consume consume)
{
    if (count <= 0)
        return;
    if (options.workers <= 1) {
        forEachInOrder(count, options, work, consume);
        return;
    }
    using R = std::invoke_result_t<Work&, qsizetype>;
    const qsizetype wanted = std::min(count, qsizetype(options.workers) * parallelBatchesPerWorker);
    const qsizetype size = (count + wanted - 1) / wanted;
    const qsizetype batches = (count + size - 1) / size;
    forEachInOrder(
        batches, options,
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
