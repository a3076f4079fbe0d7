/*
 * Removes an installed pack, working from the asset list in its receipt instead of the manifest's.
 * The asset paths are resolved and examined first; only then are files deleted, each followed by
 * the folders it leaves empty, and finally the receipt. Because the receipt outlives the assets, a
 * removal that fails part way can be run again.
 */
#include "foundation/folder_tree.h"
#include "packs/store/pack_operations.h"
#include "packs/store/pinned_file_checks.h"

namespace lumavoce {

namespace {

// Removes the folders that `relativePath`'s removal left empty, innermost first, up to but
// not including the runtime folder.
Status<ModelPackStoreError> pruneEmptyDirectories(const SafeDirectory& runtime, QString relativePath)
{
    // For "a/b/c.bin" this tries "a/b", then "a", and ends when no slash is left, so the runtime
    // folder itself is never tried.
    for (qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = relativePath.lastIndexOf(QLatin1Char('/'))) {
        relativePath.truncate(slash);
        auto removed = removeEmptyDirectory(runtime, relativePath);
        if (!removed)
            return fail(removed.error());
        // A folder that stays is an entry in its parent, so none further out can be empty.
        if (!*removed)
            break;
    }
    return success();
}

} // namespace

Status<ModelPackStoreError> removePack(const PackJob& job, const ModelPackManifest& manifest)
{
    if (auto valid = manifest.validate(); !valid)
        return fail(valid.error());
    auto receipt = readMatchingReceipt(job.paths, manifest);
    if (!receipt)
        return receipt.failure();
    QStringList paths;
    for (const ModelPackAsset& asset : receipt->assets) {
        if (auto inside = job.paths.checkStorageBoundary(); !inside)
            return inside;
        auto path = job.paths.containedPath(PackContainment::Root::runtime, asset.relativePath);
        if (!path)
            return path.failure();
        paths.append(*path);
    }
    auto receiptName = job.paths.receiptFileName(manifest);
    if (!receiptName)
        return receiptName.failure();
    auto runtime = job.paths.openExistingRoot(PackContainment::Root::runtime, QStringLiteral("runtime-root"));
    if (!runtime)
        return runtime.failure();
    // Without a runtime folder there are no assets to delete, but the receipt is still removed
    // below.
    if (runtime->has_value()) {
        // Anything but a regular file at an asset path refuses the removal before a deletion.
        for (const QString& path : paths) {
            auto item = itemStatus(**runtime, path);
            if (!item)
                return fail(item.error());
            if (item->has_value() && (*item)->type != FileType::regular)
                return fail(ModelPackError::unsafeRelativePath(path));
        }
    }
    // Past this point the token is not looked at again until the final report, so a cancellation
    // does not cut the deletions short.
    if (auto running = job.checkCancelled(); !running)
        return running;
    if (runtime->has_value()) {
        for (const QString& path : paths) {
            auto item = itemStatus(**runtime, path);
            if (!item)
                return fail(item.error());
            // Already gone, as after an earlier removal that failed part way: not an error.
            if (!item->has_value())
                continue;
            if (auto removed = (*runtime)->removeFile(path); !removed)
                return fail(removed.error());
            if (auto pruned = pruneEmptyDirectories(**runtime, path); !pruned)
                return pruned;
        }
    }
    // The receipt goes last: until then the pack still shows as (not completely) installed.
    auto receipts = job.paths.openExistingRoot(PackContainment::Root::receipt, *receiptName);
    if (!receipts)
        return receipts.failure();
    if (receipts->has_value()) {
        if (auto removed = (*receipts)->removeFile(*receiptName); !removed)
            return fail(removed.error());
    }
    const qint64 total = declaredByteTotal(receipt->assets);
    return job.report(ModelPackProgress{ModelPackProgressPhase::removing, total, total, std::nullopt});
}

} // namespace lumavoce
