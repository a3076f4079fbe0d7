/*
 * Forwards status, verification and removal straight to the wrapped ModelPackStore, moving the
 * arguments along. Install differs: it hands the store call to the coordinator, which runs it
 * under a lease on the store's folders. The results and failures of the store come back unchanged.
 */
#include "packs/manager/pack_store_operations.h"

namespace lumavoce {

StorePackOperations::StorePackOperations(const QString& runtimeFolder, const QString& receiptFolder,
                                         const std::optional<QString>& storageBoundary,
                                         ModelPackStoreCoordinator& coordinator)
    : m_store(runtimeFolder, receiptFolder, storageBoundary, coordinator)
{
}

QCoro::Task<ModelPackState> StorePackOperations::installedState(ModelPackManifest manifest, CancellationToken token)
{
    return m_store.installedState(std::move(manifest), std::move(token));
}

QCoro::Task<Status<ModelPackStoreError>> StorePackOperations::verifyInstallation(ModelPackManifest manifest,
                                                                                 ModelPackProgressHandler progress,
                                                                                 CancellationToken token)
{
    return m_store.verifyInstallation(std::move(manifest), std::move(progress), std::move(token));
}

QCoro::Task<Status<ModelPackStoreError>> StorePackOperations::remove(ModelPackManifest manifest,
                                                                     ModelPackProgressHandler progress,
                                                                     CancellationToken token)
{
    return m_store.remove(std::move(manifest), std::move(progress), std::move(token));
}

QCoro::Task<Result<ModelPackReceipt, ModelPackStoreError>> StorePackOperations::install(
    ModelPackManifest manifest, QString sourceFolder, ModelPackProgressHandler progress, CancellationToken token)
{
    // The callback holds a plain pointer to m_store, so this object must outlive the install. The
    // manager ensures that by keeping a shared reference in its inner task.
    ModelPackStore* store = &m_store;
    // The token goes to the lease as well as to the install, so cancellation can reach both. The
    // other arguments are captured by copy because the callback may run after this method has
    // returned.
    return m_store.coordinator().withLease(
        m_store.leaseFolders(), token, [store, manifest, sourceFolder, progress, token] {
            return store->installFromDirectory(manifest, sourceFolder, progress, token);
        });
}

} // namespace lumavoce
