/*
 * Decides which state a pack is shown in, and holds the receipt check and the cancellation and
 * progress wrappers that the other operations share. The decision compares file attributes and
 * reads no asset's contents, so it cannot notice changed bytes in a file of the same size;
 * verifyPack finds those. Errors met on the way are turned into states.
 */
#include "foundation/folder_tree.h"
#include "packs/store/pack_operations.h"

namespace lumavoce {

Status<ModelPackStoreError> PackJob::checkCancelled() const
{
    if (token.isCancelled())
        return fail(CancellationError{});
    return success();
}

// Waits for the delivery, so the worker goes no faster than the handler; a cancelled token makes
// it fail.
Status<ModelPackStoreError> PackJob::report(const ModelPackProgress& value) const
{
    if (auto delivered = progress.report(value); !delivered)
        return fail(delivered.error());
    return success();
}

Result<ModelPackReceipt, ModelPackStoreError> readMatchingReceipt(const PackContainment& paths,
                                                                  const ModelPackManifest& manifest)
{
    auto receipt = paths.readReceipt(manifest);
    if (!receipt)
        return receipt.failure();
    if (!receipt->has_value())
        return fail(ModelPackError::notInstalled());
    if (!(*receipt)->matches(manifest))
        return fail(ModelPackError::receiptMismatch());
    // Moved explicitly: returning `**receipt` alone would copy it out of the optional.
    return std::move(**receipt);
}

namespace {

// The decision itself; an error ends it and is turned into a state by the caller.
Result<ModelPackState, ModelPackStoreError> decideStatus(const PackContainment& paths,
                                                         const ModelPackManifest& manifest)
{
    // Comes before the receipt is read, so a pack without the rights shows as blocked whether or
    // not it is installed.
    if (!allowsUse(manifest.rightsStatus))
        return ModelPackState::blocked(ModelPackError::rightsNotApproved().message());
    if (auto valid = manifest.validate(); !valid)
        return fail(valid.error());
    auto receipt = readMatchingReceipt(paths, manifest);
    if (!receipt)
        return receipt.failure();
    std::optional<SafeDirectory> runtime;
    for (const ModelPackAsset& asset : manifest.assets) {
        if (auto inside = paths.checkStorageBoundary(); !inside)
            return inside.failure();
        auto path = paths.containedPath(PackContainment::Root::runtime, asset.relativePath);
        if (!path)
            return path.failure();
        // Opened once, at the first asset, and kept for the rest.
        if (!runtime) {
            auto opened = paths.openExistingRoot(PackContainment::Root::runtime, asset.relativePath);
            if (!opened)
                return opened.failure();
            if (!opened->has_value())
                return ModelPackState::notInstalled();
            runtime = std::move(**opened);
        }
        auto item = itemStatus(*runtime, *path);
        if (!item)
            return fail(item.error());
        // A receipt alone is not enough: a missing file makes the pack not installed, while a
        // wrong type or size makes it failed. The first asset with either decides.
        if (!item->has_value())
            return ModelPackState::notInstalled();
        const FileStatus& status = **item;
        // Installed files are ours and have one link: a second link counts as not regular.
        if (status.type != FileType::regular || status.linkCount != 1)
            return ModelPackState::failed(ModelPackError::symbolicLinkNotAllowed(asset.relativePath).message());
        if (status.size != asset.byteCount)
            return ModelPackState::failed(ModelPackError::unexpectedFileSize(asset.relativePath).message());
    }
    return ModelPackState::installed(receipt->version);
}

} // namespace

ModelPackState packStatus(const PackJob& job, const ModelPackManifest& manifest)
{
    auto decided = decideStatus(job.paths, manifest);
    if (decided)
        return *decided;
    // A missing receipt arrives here as an error but is an ordinary state; other errors, such as
    // receiptMismatch, show as failed with their message.
    if (decided.error().isPackError(ModelPackError::Kind::notInstalled))
        return ModelPackState::notInstalled();
    return ModelPackState::failed(decided.error().message());
}

} // namespace lumavoce
