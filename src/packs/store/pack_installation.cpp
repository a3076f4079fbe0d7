/*
 * Installs a pack by copying its assets into a new staging folder, then moving them into place and
 * writing the receipt. stageAsset() checks size and digest during the copy, so commitStaging()
 * moves files that already matched the manifest. It tests every target path before the first move,
 * because moves are not undone. Staging lies inside the runtime folder, which lets a move be a
 * rename instead of a second copy. The caller's lease is essential: each install first empties the
 * staging area, which would destroy the files of another one running on the same pack.
 */
#include "foundation/digest.h"
#include "foundation/uuid_text.h"
#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"
#include "packs/store/pack_operations.h"
#include "packs/store/pinned_file_checks.h"

#include <QDateTime>
#include <QUuid>

namespace lumavoce {

namespace {

const QString stagingFolderName = QStringLiteral(".lumavoce-staging");

// "a/b/c.bin" gives "a/b"; "c.bin" gives an empty string, which makeParentFolders() takes as
// nothing to create.
QString parentOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

// `relativePath` below an opened folder with no link on the way: unsafeRelativePath when one
// is met; whether something is there.
Result<bool, ModelPackStoreError> containedIn(const SafeDirectory& folder, const QString& relativePath)
{
    auto valid = validatedRelativePath(relativePath);
    if (!valid)
        return fail(valid.error());
    auto item = itemStatus(folder, *valid);
    if (!item) {
        if (item.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(ModelPackError::unsafeRelativePath(relativePath));
        return fail(item.error());
    }
    if (item->has_value() && (*item)->type == FileType::symbolicLink)
        return fail(ModelPackError::unsafeRelativePath(relativePath));
    return item->has_value();
}

// Creates the folders that hold `relativePath` below `folder` (owner-only), refusing links.
Status<ModelPackStoreError> makeParentFolders(const SafeDirectory& folder, const QString& relativePath)
{
    const QString parent = parentOf(relativePath);
    if (parent.isEmpty())
        return success();
    // The opened folder is dropped at once; the call is made for the folders it creates. A link
    // met on the way is reported under the asset's path, not the parent's.
    auto made = folder.openDirectory(parent, true);
    if (!made) {
        if (made.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(ModelPackError::unsafeRelativePath(relativePath));
        return fail(made.error());
    }
    return success();
}

// Staging folders of installs that a crash interrupted hold up to a whole pack each: empty
// ".lumavoce-staging" without following anything in it (a link there is removed, not followed).
Status<ModelPackStoreError> clearLeftoverStaging(const SafeDirectory& runtime)
{
    auto item = itemStatus(runtime, stagingFolderName);
    if (!item)
        return fail(item.error());
    if (!item->has_value())
        return success();
    // A link or a file under the staging name is removed itself, and makeStagingDirectory() then
    // creates a real folder in its place.
    if ((*item)->type != FileType::directory) {
        if (auto removed = removeTree(runtime, stagingFolderName); !removed)
            return fail(removed.error());
        return success();
    }
    auto staging = runtime.openDirectory(stagingFolderName);
    if (!staging)
        return fail(staging.error());
    auto entries = staging->entries();
    if (!entries)
        return fail(entries.error());
    // The entries go but the staging folder stays, ready for the next install's own subfolder.
    for (const QString& entry : *entries) {
        if (auto removed = removeTree(*staging, entry); !removed)
            return fail(removed.error());
    }
    return success();
}

// Holds both folders open for the whole install: assets are copied into `folder`, and cleanup
// starts from `runtime`. The relative path is kept because a rename names the staged file from the
// runtime folder.
struct Staging {
    SafeDirectory runtime;
    SafeDirectory folder;
    QString relativePath; // below the runtime folder
};

Result<Staging, ModelPackStoreError> makeStagingDirectory(const PackContainment& paths)
{
    auto runtime = paths.prepareRoot(PackContainment::Root::runtime);
    if (!runtime)
        return runtime.failure();
    // Must run before the new subfolder is made, since it deletes everything it finds in the
    // staging folder.
    if (auto cleared = clearLeftoverStaging(*runtime); !cleared)
        return cleared.failure();
    // The new identifier gives each install its own subfolder, and opening it with `create` also
    // makes the staging folder when that is missing.
    const QString relative = stagingFolderName + QLatin1Char('/') + uuidText(QUuid::createUuid());
    if (auto contained = paths.containedPath(PackContainment::Root::runtime, relative); !contained)
        return contained.failure();
    auto folder = runtime->openDirectory(relative, true);
    if (!folder)
        return fail(folder.error());
    // The first check passed over parts that did not exist yet; this one sees the folders as they
    // now stand.
    if (auto contained = paths.containedPath(PackContainment::Root::runtime, relative); !contained)
        return contained.failure();
    return Staging{std::move(*runtime), std::move(*folder), relative};
}

// Copies one asset into the staging folder, counting and hashing in the same pass.
Result<qint64, ModelPackStoreError> stageAsset(const PackJob& job, const SafeDirectory& source, const Staging& staging,
                                               const ModelPackAsset& asset, qint64 copiedBefore, qint64 total)
{
    const QString& relative = asset.relativePath;
    if (auto running = job.checkCancelled(); !running)
        return running.failure();
    auto present = containedIn(source, relative);
    if (!present)
        return present.failure();
    if (!*present)
        return fail(ModelPackError::missingSourceAsset(relative));
    if (auto contained = containedIn(staging.folder, relative); !contained)
        return contained.failure();
    if (auto made = makeParentFolders(staging.folder, relative); !made)
        return made.failure();
    // Repeated because the parent folders may have been created just now, and the copy is about to
    // go through them.
    if (auto contained = containedIn(staging.folder, relative); !contained)
        return contained.failure();

    // The checks and the copy use one descriptor, opened without following a link. Sources
    // are read-only resources guarded by their digest, so a second hard link is allowed.
    auto file = ReadableFile::open(source, relative);
    if (!file) {
        switch (file.error().kind) {
        case SafeFileError::Kind::symbolicLink:
            return fail(ModelPackError::unsafeRelativePath(relative));
        case SafeFileError::Kind::notFound:
            return fail(ModelPackError::missingSourceAsset(relative));
        default:
            return fail(file.error());
        }
    }
    if (auto pinned = checkPinnedFileAttributes(file->status(), asset, false); !pinned)
        return fail(pinned.error());
    if (auto running = job.checkCancelled(); !running)
        return running.failure();

    bool reportFailed = false;
    auto copied = copyToNewFile(*file, staging.folder, relative, asset.byteCount, [&](qint64 soFar) {
        // Progress counts over the whole pack and is held at the total: with 900 bytes copied
        // before, 150 so far and a total of 1000, it reports 1000 and not 1050.
        const qint64 done = std::min(saturatingAdd(copiedBefore, soFar), total);
        if (!job.report(ModelPackProgress{ModelPackProgressPhase::installing, done, total, relative})) {
            reportFailed = true;
            return false;
        }
        return !job.token.isCancelled();
    });
    if (!copied) {
        // The error's path tells whether the staged file or the source failed. I/O failures are
        // passed on unchanged from either side.
        const QString stagedPath = staging.folder.path() + QLatin1Char('/') + relative;
        if (copied.error().path == stagedPath && copied.error().kind != SafeFileError::Kind::ioFailure)
            return fail(ModelPackError::missingSourceAsset(relative));
        return fail(copied.error());
    }
    // An undelivered report and a cancelled token both stop the copy, and both end as a
    // cancellation, whatever error the report itself gave.
    if (copied->stopped || reportFailed)
        return fail(CancellationError{});
    // A truncated file would fail the digest too; testing the size first gives the more exact
    // error.
    if (copied->size != asset.byteCount)
        return fail(ModelPackError::unexpectedFileSize(relative));
    // A plain text comparison, so the manifest's digest must use the same letter case as
    // hexDigest().
    if (hexDigest(copied->sha256) != asset.sha256)
        return fail(ModelPackError::checksumMismatch(relative));
    return copied->size;
}

// Moves every staged asset into place (tested first, all of them) and writes the receipt last.
Result<ModelPackReceipt, ModelPackStoreError> commitStaging(const PackJob& job, const Staging& staging,
                                                            const ModelPackManifest& manifest)
{
    const PackContainment& paths = job.paths;
    const qint64 total = declaredByteTotal(manifest.assets);
    if (auto reported = job.report(ModelPackProgress{ModelPackProgressPhase::verifying, total, total, std::nullopt});
        !reported)
        return reported.failure();
    if (auto running = job.checkCancelled(); !running)
        return running.failure();
    // Prepared before any asset moves, so a receipt folder that is refused or cannot be made stops
    // the install while the old files are still in place.
    if (auto receipts = paths.prepareRoot(PackContainment::Root::receipt); !receipts)
        return receipts.failure();
    if (auto name = paths.receiptFileName(manifest); !name)
        return name.failure();
    // The moves run from this descriptor, and staging.relativePath is resolved below it.
    auto runtime = paths.prepareRoot(PackContainment::Root::runtime);
    if (!runtime)
        return runtime.failure();

    // A rehearsal without moves: if the third asset's target is a link, that is found while the
    // first two still have their old files. A failure here leaves at most some newly made folders
    // behind.
    for (const ModelPackAsset& asset : manifest.assets) {
        const QString& relative = asset.relativePath;
        if (auto running = job.checkCancelled(); !running)
            return running.failure();
        if (auto contained = containedIn(staging.folder, relative); !contained)
            return contained.failure();
        if (auto inside = paths.checkStorageBoundary(); !inside)
            return inside.failure();
        if (auto contained = paths.containedPath(PackContainment::Root::runtime, relative); !contained)
            return contained.failure();
        auto existing = itemStatus(*runtime, relative);
        if (!existing)
            return fail(existing.error());
        // A regular file is expected when a pack is installed again, and it will be replaced. A
        // folder or anything else of that name is refused.
        if (existing->has_value() && (*existing)->type != FileType::regular)
            return fail(ModelPackError::unsafeRelativePath(relative));
        if (auto made = makeParentFolders(*runtime, relative); !made)
            return made.failure();
        // The same two checks as above, now that makeParentFolders() has filled in the missing
        // parts of the path.
        if (auto inside = paths.checkStorageBoundary(); !inside)
            return inside.failure();
        if (auto contained = paths.containedPath(PackContainment::Root::runtime, relative); !contained)
            return contained.failure();
    }
    // The last chance to cancel. Past this point a stop would leave old and new assets mixed.
    if (auto running = job.checkCancelled(); !running)
        return running.failure();

    // From here on nothing is cancelled: the moves and the receipt run to their end.
    for (const ModelPackAsset& asset : manifest.assets) {
        const QString& relative = asset.relativePath;
        // renameNoReplace() does not overwrite, so an earlier install's file has to go first. A
        // failure in this loop returns at once: assets already moved stay, and no new receipt is
        // written.
        if (auto removed = runtime->removeFile(relative); !removed)
            return fail(removed.error());
        // The move syncs both folders; the staged file was synced when it was written, so the
        // receipt below never reaches the disk ahead of the assets.
        if (auto moved = runtime->renameNoReplace(staging.relativePath + QLatin1Char('/') + relative, relative); !moved)
            return fail(moved.error());
    }
    ModelPackReceipt receipt = ModelPackReceipt::forManifest(manifest, QDateTime::currentDateTimeUtc());
    if (auto written = paths.writeReceipt(receipt, manifest); !written)
        return written.failure();
    if (auto reported = job.report(progressForManifest(ModelPackProgressPhase::complete, manifest)); !reported) {
        // The pack is installed; only the last report was not delivered.
        return receipt;
    }
    return receipt;
}

} // namespace

Result<ModelPackReceipt, ModelPackStoreError> installPack(const PackJob& job, const ModelPackManifest& manifest,
                                                          const QString& sourceFolder)
{
    // Rights and manifest are checked before anything on disk is touched, so a refused pack leaves
    // no staging folder.
    if (!allowsUse(manifest.rightsStatus))
        return fail(ModelPackError::rightsNotApproved());
    if (auto valid = manifest.validate(); !valid)
        return fail(valid.error());
    if (auto reported = job.report(progressForManifest(ModelPackProgressPhase::validating, manifest)); !reported)
        return reported.failure();
    if (auto running = job.checkCancelled(); !running)
        return running.failure();
    // A linked source folder is resolved once (resources may be installed through links);
    // below it, nothing is followed.
    auto source = SafeDirectory::openRoot(sourceFolder);
    // Any failure to open the source counts as missing. No asset has been looked at yet, so the
    // error carries the pack's name.
    if (!source)
        return fail(ModelPackError::missingSourceAsset(manifest.displayName));

    auto staging = makeStagingDirectory(job.paths);
    if (!staging)
        return staging.failure();
    // The result is ignored so that a failed cleanup does not hide the install's own outcome; what
    // remains is cleared by the next install.
    const auto discard = [&] { (void)removeTree(staging->runtime, staging->relativePath); };

    const qint64 total = declaredByteTotal(manifest.assets);
    qint64 copiedBefore = 0;
    for (const ModelPackAsset& asset : manifest.assets) {
        auto staged = stageAsset(job, *source, *staging, asset, copiedBefore, total);
        if (!staged) {
            discard();
            return staged.failure();
        }
        // stageAsset() returns a size equal to the declared one, so the running count ends at the
        // declared total.
        copiedBefore = saturatingAdd(copiedBefore, *staged);
    }
    auto receipt = commitStaging(job, *staging, manifest);
    // Runs after success too: the files have moved out by then, but their emptied folders are
    // still there.
    discard();
    return receipt;
}

} // namespace lumavoce
