#pragma once

// ModelPackStore: the only code that touches one pack's files and receipt. One store per pack,
// made from the pack's runtime and receipt folders and the storage boundary (ModelPackFolders).
//
// Every operation runs its file work on the store's own serial worker (started on first use),
// inside a lease on the pack's two folders (ModelPackStoreCoordinator): the status check, the
// verification and the removal take it themselves; the install runs inside a lease its caller
// holds. Progress reaches the handler on the calling thread, and the work waits for each
// delivery.
//
// Threads: construct, call and destroy on one thread that runs a Qt event loop (the GUI
// thread). Destroying the store cancels the work in flight: a report it waits to deliver is
// dropped, its caller gets the cancellation, and the worker stops once that work has returned.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/manifest/model_pack_state.h"
#include "packs/store/model_pack_store_coordinator.h"
#include "packs/store/model_pack_store_error.h"
#include "packs/store/progress_relay.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumavoce {

class ModelPackStore {
public:
    ModelPackStore(const QString& runtimeFolder, const QString& receiptFolder,
                   const std::optional<QString>& storageBoundary,
                   ModelPackStoreCoordinator& coordinator = ModelPackStoreCoordinator::shared());
    ~ModelPackStore();
    ModelPackStore(const ModelPackStore&) = delete;
    ModelPackStore& operator=(const ModelPackStore&) = delete;

    const QString& runtimeFolder() const;
    const QString& receiptFolder() const;
    // The folders every operation on this pack leases: runtime first, receipt second.
    QStringList leaseFolders() const;
    ModelPackStoreCoordinator& coordinator() const;

    // The pack's state from its receipt and each asset's type and size (no digest). Never
    // fails: problems become `failed` with their message; never `installing`.
    QCoro::Task<ModelPackState> installedState(ModelPackManifest manifest, CancellationToken token = {});
    // Checks every asset's size and SHA-256; reports `verifying` after each asset, then `complete`.
    QCoro::Task<Status<ModelPackStoreError>> verifyInstallation(ModelPackManifest manifest,
                                                                ModelPackProgressHandler progress,
                                                                CancellationToken token = {});
    // Deletes the installed assets, the folders that left empty and the receipt, last.
    QCoro::Task<Status<ModelPackStoreError>> remove(ModelPackManifest manifest, ModelPackProgressHandler progress,
                                                    CancellationToken token = {});

    // Installs the pack from `sourceFolder` through a staging folder: reports `validating`,
    // `installing` after every piece copied, `verifying` when the moves begin and `complete`
    // after the receipt. Takes no lease: run it inside withLease on leaseFolders().
    QCoro::Task<Result<ModelPackReceipt, ModelPackStoreError>> installFromDirectory(ModelPackManifest manifest,
                                                                                    QString sourceFolder,
                                                                                    ModelPackProgressHandler progress,
                                                                                    CancellationToken token = {});

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace lumavoce
