/*
 * Checks an installed pack byte for byte against its manifest. After the receipt check, each asset
 * is opened below the runtime folder, checked by its attributes and then hashed, with a progress
 * report after each one. The first asset that fails ends the run.
 */
#include "packs/store/pack_operations.h"
#include "packs/store/pinned_file_checks.h"

namespace lumavoce {

Status<ModelPackStoreError> verifyPack(const PackJob& job, const ModelPackManifest& manifest)
{
    if (auto valid = manifest.validate(); !valid)
        return fail(valid.error());
    // Only its existence and its match matter here; the pins below come from the manifest.
    if (auto receipt = readMatchingReceipt(job.paths, manifest); !receipt)
        return receipt.failure();
    const qint64 total = declaredByteTotal(manifest.assets);
    qint64 verified = 0;
    std::optional<SafeDirectory> runtime;
    for (const ModelPackAsset& asset : manifest.assets) {
        if (auto running = job.checkCancelled(); !running)
            return running;
        if (auto inside = job.paths.checkStorageBoundary(); !inside)
            return inside;
        auto path = job.paths.containedPath(PackContainment::Root::runtime, asset.relativePath);
        if (!path)
            return path.failure();
        if (!runtime) {
            auto opened = job.paths.openExistingRoot(PackContainment::Root::runtime, asset.relativePath);
            if (!opened)
                return opened.failure();
            // packStatus calls this not installed; a verification has nothing to check, so it
            // fails.
            if (!opened->has_value())
                return fail(SafeFileError{SafeFileError::Kind::notFound, job.paths.runtimeFolder(), 0});
            runtime = std::move(**opened);
        }
        // The checks and the digest read one descriptor, opened without following a link.
        auto file = ReadableFile::open(*runtime, *path);
        if (!file)
            return fail(file.error());
        if (auto pinned = checkPinnedFileAttributes(file->status(), asset, true); !pinned)
            return fail(pinned.error());
        // The limit is one byte past the pin, so a file that grew after the attribute check cannot
        // pass on its first bytes: pinned at 1000, up to 1001 may be read, and any count but 1000
        // fails below.
        auto digest = sha256HexOfFile(*file, job.token, asset.byteCount + 1);
        if (!digest)
            return digest.failure();
        if (digest->bytes != asset.byteCount)
            return fail(ModelPackError::unexpectedFileSize(asset.relativePath));
        if (digest->sha256 != asset.sha256)
            return fail(ModelPackError::checksumMismatch(asset.relativePath));
        // Assets of 100 and 300 bytes report 100 of 400, then 400 of 400, before the closing
        // `complete` report.
        verified = saturatingAdd(verified, asset.byteCount);
        if (auto reported =
                job.report(ModelPackProgress{ModelPackProgressPhase::verifying, verified, total, asset.relativePath});
            !reported)
            return reported;
    }
    return job.report(progressForManifest(ModelPackProgressPhase::complete, manifest));
}

} // namespace lumavoce
