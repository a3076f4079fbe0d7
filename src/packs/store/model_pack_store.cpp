/*
 * Runs pack operations on a worker away from the calling coroutine and hands back their results.
 * Status, verification and removal first ask the coordinator for a lease on the runtime and
 * receipt folders, and the leased step then calls Shared::run, which joins the cancellation
 * tokens, wraps the progress handler and awaits the job. The state these steps need sits in
 * Shared, held by shared pointer, so an operation under way can outlast the store object that
 * began it.
 */
#include "packs/store/model_pack_store.h"

#include "foundation/serial_worker.h"
#include "packs/store/pack_containment.h"
#include "packs/store/pack_operations.h"

namespace lumavoce {

// Running operations hold this state through their own shared pointers, so it may be destroyed
// later than the store. The coordinator is held by reference and must outlive the last of those
// holders, not just the store.
struct ModelPackStore::Shared {
    Shared(PackContainment containment, ModelPackStoreCoordinator& leases)
        : paths(std::move(containment))
        , coordinator(leases)
    {
    }

    // An idle store holds no thread: the worker starts with the first operation.
    SerialWorker& worker()
    {
        if (!serialWorker)
            serialWorker = std::make_unique<SerialWorker>(QStringLiteral("pack store"));
        return *serialWorker;
    }

    // Runs `body(job)` on the worker with a token that the caller's token and the store's end
    // both cancel, and waits for it to return (the lease must cover all of its file work).
    template<class R, class Body>
    static QCoro::Task<R> run(std::shared_ptr<Shared> shared, CancellationToken caller,
                              ModelPackProgressHandler handler, Body body)
    {
        // A child of lifetime, so the store's destructor cancels it; the caller's token is linked
        // by the registration below. Cancelling this child for one caller leaves the store's other
        // operations alone.
        CancellationToken token = shared->lifetime.child();
        // Kept as a named local so that the registration lives in the coroutine frame until the
        // job has returned.
        CancellationRegistration forward = caller.onCancelled([token] { token.cancel(); });
        auto relay = std::make_shared<ProgressRelay>(std::move(handler), token);
        auto paths = std::make_shared<PackContainment>(shared->paths);
        // Captures by value, so the job owns its paths, token, relay and body and refers to
        // nothing in the coroutine frame while it runs on the worker.
        auto running = shared->worker().run([paths, token, relay, body]() -> R {
            const PackJob job{*paths, token, *relay};
            return body(job);
        });
        R outcome = co_await std::move(running);
        co_return outcome;
    }

    const PackContainment paths;
    ModelPackStoreCoordinator& coordinator;
    // Parent of the token of each run, cancelled when the store is destroyed.
    CancellationToken lifetime;
    std::unique_ptr<SerialWorker> serialWorker; // owner thread only
};

ModelPackStore::ModelPackStore(const QString& runtimeFolder, const QString& receiptFolder,
                               const std::optional<QString>& storageBoundary, ModelPackStoreCoordinator& coordinator)
    : m_shared(std::make_shared<Shared>(PackContainment(runtimeFolder, receiptFolder, storageBoundary), coordinator))
{
}

// Signals cancellation without waiting, so a job may still be running when the destructor returns.
ModelPackStore::~ModelPackStore()
{
    // Work in flight keeps the worker alive until it has returned; it stops at its next check.
    m_shared->lifetime.cancel();
}

const QString& ModelPackStore::runtimeFolder() const
{
    return m_shared->paths.runtimeFolder();
}

const QString& ModelPackStore::receiptFolder() const
{
    return m_shared->paths.receiptFolder();
}

QStringList ModelPackStore::leaseFolders() const
{
    // Runtime folder first, receipt folder second, the same order as
    // ModelPackFolders::leaseFolders.
    return {runtimeFolder(), receiptFolder()};
}

ModelPackStoreCoordinator& ModelPackStore::coordinator() const
{
    return m_shared->coordinator;
}

QCoro::Task<ModelPackState> ModelPackStore::installedState(ModelPackManifest manifest, CancellationToken token)
{
    using Outcome = Result<ModelPackState, ModelPackStoreError>;
    // Copied before the first suspension, as the store may be gone when the coroutine resumes;
    // from the await on, only locals are used.
    auto shared = m_shared;
    auto leased = shared->coordinator.withLease(leaseFolders(), token, [shared, manifest, token] {
        return Shared::run<Outcome>(shared, token, {},
                                    [manifest](const PackJob& job) -> Outcome { return packStatus(job, manifest); });
    });
    Outcome outcome = co_await std::move(leased);
    // The return type has no error side, so a failure reaches the caller as a state of kind failed
    // carrying the error's message.
    if (!outcome)
        co_return ModelPackState::failed(outcome.error().message());
    co_return *outcome;
}

QCoro::Task<Status<ModelPackStoreError>> ModelPackStore::verifyInstallation(ModelPackManifest manifest,
                                                                            ModelPackProgressHandler progress,
                                                                            CancellationToken token)
{
    using Outcome = Status<ModelPackStoreError>;
    auto shared = m_shared;
    auto leased = shared->coordinator.withLease(leaseFolders(), token, [shared, manifest, progress, token] {
        // The run's task is returned into the lease rather than awaited outside it, so the lease
        // spans the whole check.
        return Shared::run<Outcome>(shared, token, progress,
                                    [manifest](const PackJob& job) { return verifyPack(job, manifest); });
    });
    Outcome outcome = co_await std::move(leased);
    co_return outcome;
}

QCoro::Task<Status<ModelPackStoreError>> ModelPackStore::remove(ModelPackManifest manifest,
                                                                ModelPackProgressHandler progress,
                                                                CancellationToken token)
{
    using Outcome = Status<ModelPackStoreError>;
    auto shared = m_shared;
    auto leased = shared->coordinator.withLease(leaseFolders(), token, [shared, manifest, progress, token] {
        // Follows the same path as verifyInstallation, with removePack as the job and progress
        // passed through the relay.
        return Shared::run<Outcome>(shared, token, progress,
                                    [manifest](const PackJob& job) { return removePack(job, manifest); });
    });
    Outcome outcome = co_await std::move(leased);
    co_return outcome;
}

QCoro::Task<Result<ModelPackReceipt, ModelPackStoreError>> ModelPackStore::installFromDirectory(
    ModelPackManifest manifest, QString sourceFolder, ModelPackProgressHandler progress, CancellationToken token)
{
    using Outcome = Result<ModelPackReceipt, ModelPackStoreError>;
    // The manifest and source folder are copied into the job, which may start after the caller's
    // own values are gone; success yields the receipt of the install.
    auto running =
        Shared::run<Outcome>(m_shared, token, std::move(progress), [manifest, sourceFolder](const PackJob& job) {
            return installPack(job, manifest, sourceFolder);
        });
    Outcome outcome = co_await std::move(running);
    co_return outcome;
}

} // namespace lumavoce
