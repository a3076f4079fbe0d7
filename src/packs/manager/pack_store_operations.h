/*
 * Declares the asynchronous calls through which a manager reaches a pack's files, and the
 * implementation that carries them out on a ModelPackStore. The calls take manifests, texts and
 * handlers by value, so a coroutine can keep them across suspensions without depending on the
 * caller's variables. Failures travel in the returned result, except for the status query, which
 * has a state as its only answer.
 */
#pragma once

// What the pack manager needs of its pack's store, behind a small interface so that tests can
// answer for the store in any order. The real one (StorePackOperations) wraps ModelPackStore
// and runs the install inside the pack's lease.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/manifest/model_pack_state.h"
#include "packs/store/model_pack_store.h"
#include "packs/store/model_pack_store_error.h"
#include "packs/store/progress_relay.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace lumavoce {

// Held through a shared pointer by the manager and its running task, so an implementation may be
// destroyed later than the manager that used it.
class PackStoreOperations {
public:
    // Virtual because implementations are owned and destroyed through this base.
    virtual ~PackStoreOperations() = default;

    // Has no error channel: an implementation must express trouble as a state. The manager may
    // call it again while an earlier answer is pending and then keeps the later one.
    virtual QCoro::Task<ModelPackState> installedState(ModelPackManifest manifest, CancellationToken token) = 0;
    // Success carries no path; the manager supplies the models folder itself. Progress reported
    // after the operation was superseded is ignored by the manager.
    virtual QCoro::Task<Status<ModelPackStoreError>> verifyInstallation(ModelPackManifest manifest,
                                                                        ModelPackProgressHandler progress,
                                                                        CancellationToken token) = 0;
    // On success the manager publishes the pack's idle state without asking again, so success must
    // mean that the pack is gone.
    virtual QCoro::Task<Status<ModelPackStoreError>> remove(ModelPackManifest manifest,
                                                            ModelPackProgressHandler progress,
                                                            CancellationToken token) = 0;
    // Takes the pack's lease and installs from `sourceFolder` inside it.
    virtual QCoro::Task<Result<ModelPackReceipt, ModelPackStoreError>> install(ModelPackManifest manifest,
                                                                               QString sourceFolder,
                                                                               ModelPackProgressHandler progress,
                                                                               CancellationToken token) = 0;
};

class StorePackOperations final : public PackStoreOperations {
public:
    // The coordinator is taken by reference and passed on to the store. Leases can exclude one
    // another only among stores that use the same coordinator, which is why the shared one is the
    // default.
    StorePackOperations(const QString& runtimeFolder, const QString& receiptFolder,
                        const std::optional<QString>& storageBoundary,
                        ModelPackStoreCoordinator& coordinator = ModelPackStoreCoordinator::shared());

    QCoro::Task<ModelPackState> installedState(ModelPackManifest manifest, CancellationToken token) override;
    QCoro::Task<Status<ModelPackStoreError>> verifyInstallation(ModelPackManifest manifest,
                                                                ModelPackProgressHandler progress,
                                                                CancellationToken token) override;
    QCoro::Task<Status<ModelPackStoreError>> remove(ModelPackManifest manifest, ModelPackProgressHandler progress,
                                                    CancellationToken token) override;
    QCoro::Task<Result<ModelPackReceipt, ModelPackStoreError>> install(ModelPackManifest manifest, QString sourceFolder,
                                                                       ModelPackProgressHandler progress,
                                                                       CancellationToken token) override;

private:
    // Held by value, so its address is stable for as long as this object lives; a running install
    // relies on that.
    ModelPackStore m_store;
};

} // namespace lumavoce
