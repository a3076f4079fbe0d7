#pragma once

// The blocking bodies of the pack store's operations. Each runs on the store's worker inside
// the pack's lease, checks `token` where it may stop, and reports through `progress` (which
// waits for the report's delivery).

#include "foundation/cancellation.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/manifest/model_pack_state.h"
#include "packs/store/model_pack_store_error.h"
#include "packs/store/pack_containment.h"
#include "packs/store/progress_relay.h"

#include <QDateTime>

#include <functional>

namespace lumavoce {

struct PackJob {
    const PackContainment& paths;
    CancellationToken token;
    const ProgressRelay& progress;

    Status<ModelPackStoreError> checkCancelled() const;
    Status<ModelPackStoreError> report(const ModelPackProgress& value) const;
};

// installed, notInstalled, blocked or failed: from the receipt and each asset's type and size.
ModelPackState packStatus(const PackJob& job, const ModelPackManifest& manifest);
// Every asset against its pinned size and digest.
Status<ModelPackStoreError> verifyPack(const PackJob& job, const ModelPackManifest& manifest);
// Deletes the receipt's assets, prunes the folders it emptied, deletes the receipt last.
Status<ModelPackStoreError> removePack(const PackJob& job, const ModelPackManifest& manifest);

// Copies every asset from `sourceFolder` into a fresh staging folder, checking size and digest
// in the same pass, then moves them into place and writes the receipt last.
Result<ModelPackReceipt, ModelPackStoreError> installPack(const PackJob& job, const ModelPackManifest& manifest,
                                                          const QString& sourceFolder);

// Reads the receipt: notInstalled when there is none, receiptMismatch when it does not match.
Result<ModelPackReceipt, ModelPackStoreError> readMatchingReceipt(const PackContainment& paths,
                                                                  const ModelPackManifest& manifest);

} // namespace lumavoce
