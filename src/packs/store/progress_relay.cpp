/*
 * Posts a report to the handler's thread and blocks the worker until the handler returns or the
 * token is cancelled. The posted call, the cancellation callback and the waiting worker share one
 * Delivery, whose mutex guards both flags.
 */
#include "packs/store/progress_relay.h"

#include "foundation/thread_context.h"

#include <condition_variable>
#include <mutex>

namespace lumavoce {

namespace {

// Held by shared pointer, since a queued call may run after report() has returned.
struct Delivery {
    std::mutex mutex;
    std::condition_variable changed;
    bool delivered = false;
    bool abandoned = false;
};

} // namespace

ProgressRelay::ProgressRelay(ModelPackProgressHandler handler, CancellationToken token)
    : m_handler(handler ? std::make_shared<const ModelPackProgressHandler>(std::move(handler)) : nullptr)
    , m_token(std::move(token))
    , m_context(detail::currentThreadContext())
{
}

Status<CancellationError> ProgressRelay::report(const ModelPackProgress& progress) const
{
    if (m_token.isCancelled())
        return fail(CancellationError{});
    if (!m_handler)
        return success();
    auto delivery = std::make_shared<Delivery>();
    detail::postTo(m_context, [delivery, handler = m_handler, progress] {
        {
            // Held only for the test: the handler runs unlocked, so a cancellation can take the
            // mutex meanwhile.
            std::lock_guard lock(delivery->mutex);
            if (delivery->abandoned)
                return;
        }
        (*handler)(progress);
        std::lock_guard lock(delivery->mutex);
        delivery->delivered = true;
        delivery->changed.notify_all();
    });
    // Dropped from the moment of the cancellation, so a delivery still queued never runs.
    CancellationRegistration wake = m_token.onCancelled([delivery] {
        std::lock_guard lock(delivery->mutex);
        if (!delivery->delivered)
            delivery->abandoned = true;
        delivery->changed.notify_all();
    });
    // The cancellation callback takes this mutex, so the registration is made before locking;
    // declared later, the lock is also released before the registration ends.
    std::unique_lock lock(delivery->mutex);
    // On the handler's own thread this would block the very event loop it waits for.
    delivery->changed.wait(lock, [&] { return delivery->delivered || m_token.isCancelled(); });
    // A finished delivery counts even when a cancellation came right after it.
    if (delivery->delivered)
        return success();
    delivery->abandoned = true;
    return fail(CancellationError{});
}

} // namespace lumavoce
