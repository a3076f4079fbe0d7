/*
 * Turns a lease request into a suspended coroutine and keeps the book of who holds what. acquire()
 * waits on a GrantAwaiter, which posts the request to m_worker; there enqueue(), cancelWaiter()
 * and grantWaiters() change m_leases and m_waiters without a lock, since that one thread owns
 * both. A request leaves the waiting list through a grant or a cancellation, and its complete
 * callback posts the outcome back to the thread that asked. The granted id then stays in m_leases
 * and blocks conflicting requests until release() is called with it.
 */
#include "packs/store/model_pack_store_coordinator.h"

#include "foundation/thread_context.h"
#include "packs/store/lease_root_key.h"

#include <coroutine>
#include <future>
#include <memory>
#include <optional>

namespace lumavoce {

// Queues the request on the coordinator and resumes the caller on its own thread with the
// grant or the cancellation, exactly once.
class ModelPackStoreCoordinator::GrantAwaiter {
public:
    GrantAwaiter(ModelPackStoreCoordinator* coordinator, QStringList folders, CancellationToken token)
        : m_coordinator(coordinator)
        , m_folders(std::move(folders))
        , m_token(std::move(token))
        , m_shared(std::make_shared<Shared>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The posted callbacks own this state, so it outlives the awaiter, which lies in the
        // coroutine's frame. Handle and context are set before the request is posted, because the
        // worker may complete it at once.
        auto shared = m_shared;
        shared->handle = handle;
        shared->context = detail::currentThreadContext();
        const QUuid id = QUuid::createUuid();
        ModelPackStoreCoordinator* coordinator = m_coordinator;
        auto complete = [shared](Result<QUuid, CancellationError> outcome) {
            detail::postTo(shared->context, [shared, outcome = std::move(outcome)]() mutable {
                shared->outcome.emplace(std::move(outcome));
                shared->handle.resume();
            });
        };
        // Posted before the cancellation hook is registered: the worker is serial, so
        // cancelWaiter(id) cannot run ahead of enqueue() and miss the request.
        coordinator->m_worker.post([coordinator, id, folders = m_folders, token = m_token, complete] {
            QStringList keys;
            keys.reserve(folders.size());
            for (const QString& folder : folders)
                keys.append(leaseRootKey(folder));
            coordinator->enqueue(Waiter{id, std::move(keys), token, complete});
        });
        // The hook may run on any thread: it only asks the coordinator to drop the request.
        shared->registration = m_token.onCancelled(
            [coordinator, id] { coordinator->m_worker.post([coordinator, id] { coordinator->cancelWaiter(id); }); });
    }

    Result<QUuid, CancellationError> await_resume()
    {
        // Drops the hook now that the request is settled. A cancelWaiter() already posted finds no
        // waiter with this id and changes nothing.
        m_shared->registration.reset();
        return std::move(*m_shared->outcome);
    }

private:
    struct Shared {
        std::coroutine_handle<> handle;
        QObject* context = nullptr;
        std::optional<Result<QUuid, CancellationError>> outcome;
        CancellationRegistration registration;
    };

    ModelPackStoreCoordinator* m_coordinator;
    QStringList m_folders;
    CancellationToken m_token;
    std::shared_ptr<Shared> m_shared;
};

ModelPackStoreCoordinator::ModelPackStoreCoordinator()
    : m_worker(QStringLiteral("pack leases"))
{
}

ModelPackStoreCoordinator::~ModelPackStoreCoordinator() = default;

ModelPackStoreCoordinator& ModelPackStoreCoordinator::shared()
{
    // Lives as long as the process: stores of every pack may still hold leases at exit.
    static ModelPackStoreCoordinator* const coordinator = new ModelPackStoreCoordinator();
    return *coordinator;
}

QCoro::Task<Result<QUuid, CancellationError>> ModelPackStoreCoordinator::acquire(QStringList folders,
                                                                                 CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(CancellationError{});
    GrantAwaiter awaiter(this, std::move(folders), token);
    Result<QUuid, CancellationError> granted = co_await awaiter;
    co_return granted;
}

void ModelPackStoreCoordinator::release(const QUuid& lease)
{
    m_worker.post([this, lease] {
        m_leases.erase(lease);
        grantWaiters();
    });
}

void ModelPackStoreCoordinator::waitUntilIdle()
{
    std::promise<void> done;
    std::future<void> handled = done.get_future();
    m_worker.post([&done] { done.set_value(); });
    handled.wait();
}

void ModelPackStoreCoordinator::enqueue(Waiter waiter)
{
    // The token may have been cancelled while this job sat in the worker's queue; such a request
    // never enters the list.
    if (waiter.token.isCancelled()) {
        waiter.complete(fail(CancellationError{}));
        return;
    }
    m_waiters.append(std::move(waiter));
    grantWaiters();
}

void ModelPackStoreCoordinator::cancelWaiter(const QUuid& id)
{
    // An id that is no longer listed was settled first. If that was a grant, the lease stands and
    // its holder still has to release it.
    for (qsizetype index = 0; index < m_waiters.size(); ++index) {
        if (m_waiters.at(index).id == id) {
            Waiter waiter = m_waiters.takeAt(index);
            waiter.complete(fail(CancellationError{}));
            // Dropping a waiter can free a later one: with X leased, B waiting for X and Y, and C
            // waiting for Y, C is held back by B alone and is granted once B is gone.
            grantWaiters();
            return;
        }
    }
}

void ModelPackStoreCoordinator::grantWaiters()
{
    // One pass in arrival order. A grant enters m_leases at once, so later waiters in the same
    // pass are tested against it as well as against the earlier ones left in `remaining`.
    QList<Waiter> remaining;
    for (Waiter& waiter : m_waiters) {
        bool blocked = false;
        for (const auto& [id, keys] : m_leases) {
            if (leaseKeyListsConflict(waiter.keys, keys)) {
                blocked = true;
                break;
            }
        }
        for (qsizetype index = 0; !blocked && index < remaining.size(); ++index)
            blocked = leaseKeyListsConflict(waiter.keys, remaining.at(index).keys);
        if (blocked) {
            remaining.append(std::move(waiter));
            continue;
        }
        m_leases.emplace(waiter.id, waiter.keys);
        waiter.complete(waiter.id);
    }
    m_waiters = std::move(remaining);
}

} // namespace lumavoce
