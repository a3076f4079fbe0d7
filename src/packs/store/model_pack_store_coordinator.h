#pragma once

// ModelPackStoreCoordinator: exclusive leases on sets of folders, one coordinator per process.
// Every status check, install, verification and removal of a pack holds a lease on that
// pack's runtime and receipt folders, so operations on one pack run one after another in
// arrival order while different packs run side by side.
//
//   auto leased = ModelPackStoreCoordinator::shared().withLease(folders.leaseFolders(), token,
//       [..]() -> QCoro::Task<Result<T, E>> { ... });
//   Result<T, E> outcome = co_await std::move(leased);
//
// Rules: requests whose folders conflict (the same folder, or one inside the other) are served
// strictly in arrival order; a later request overtakes an earlier one only when it conflicts
// neither with a held lease nor with an earlier request still waiting.
//
// Threads: the lease book (held leases, waiting requests) and the folders' keys live on the
// coordinator's own serial worker. A grant only completes the waiter; the caller resumes on its
// own thread (which must run a Qt event loop) and runs the operation there. A cancelled caller
// that still waits only asks the coordinator to drop its request. The coordinator must outlive
// every lease request made on it; the shared one lives as long as the process.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <type_traits>

namespace lumavoce {

namespace detail {
template<class>
struct LeaseTaskValue;
template<class R>
struct LeaseTaskValue<QCoro::Task<R>> {
    using type = R;
};
template<class Operation>
using LeaseOutcome = typename LeaseTaskValue<std::invoke_result_t<Operation&>>::type;
} // namespace detail

class ModelPackStoreCoordinator {
public:
    ModelPackStoreCoordinator();
    ~ModelPackStoreCoordinator();
    ModelPackStoreCoordinator(const ModelPackStoreCoordinator&) = delete;
    ModelPackStoreCoordinator& operator=(const ModelPackStoreCoordinator&) = delete;

    // The process's coordinator, created on first use, never destroyed.
    static ModelPackStoreCoordinator& shared();

    // Runs `operation()` (which returns QCoro::Task<Result<T, E>>, E able to say "cancelled")
    // while holding a lease on `folders`, and gives its outcome. A caller cancelled before the
    // grant, or between the grant and the start, gets E's cancellation and the operation never
    // runs. The lease is released whatever the operation gives, before the outcome is handed on.
    template<class Operation>
    QCoro::Task<detail::LeaseOutcome<Operation>> withLease(QStringList folders, CancellationToken token,
                                                           Operation operation)
    {
        using Outcome = detail::LeaseOutcome<Operation>;
        using Error = typename Outcome::error_type;
        auto acquiring = acquire(std::move(folders), token);
        Result<QUuid, CancellationError> lease = co_await std::move(acquiring);
        if (!lease)
            co_return fail(cancellationErrorAs<Error>());
        if (token.isCancelled()) {
            release(*lease);
            co_return fail(cancellationErrorAs<Error>());
        }
        auto running = operation();
        Outcome outcome = co_await std::move(running);
        release(*lease);
        co_return outcome;
    }

    // Waits until a lease on `folders` is granted; gives its identifier, or the cancellation
    // error when `token` is cancelled first. Every granted lease must be released.
    QCoro::Task<Result<QUuid, CancellationError>> acquire(QStringList folders, CancellationToken token);
    // Gives a lease up and lets waiting requests through. Returns at once.
    void release(const QUuid& lease);

    // Blocks until the coordinator has handled everything asked of it so far (tests).
    void waitUntilIdle();

private:
    class GrantAwaiter;

    struct Waiter {
        QUuid id;
        QStringList keys;
        CancellationToken token;
        std::function<void(Result<QUuid, CancellationError>)> complete;
    };

    // Worker thread only.
    void enqueue(Waiter waiter);
    void cancelWaiter(const QUuid& id);
    void grantWaiters();

    std::map<QUuid, QStringList> m_leases; // worker thread only
    QList<Waiter> m_waiters;               // worker thread only, arrival order
    SerialWorker m_worker;
};

} // namespace lumavoce
