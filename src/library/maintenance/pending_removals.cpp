/*
 * Finishes or undoes book removals that stopped halfway, working from the files parked for each
 * book. The entry point checks the root and the parking area, then hands each subfolder named by a
 * book id to one handler. Whether the records hold that id decides between deleting the parked
 * files and moving them back, and either way the emptied subfolder is removed last. The first
 * failure stops the run and leaves the remaining subfolders for another call.
 */
#include "library/maintenance/start_up_maintenance.h"

#include "foundation/folder_tree.h"
#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"
#include "planning/model/reading_plan_json.h"

#include <QFile>

#include <algorithm>

namespace lumavoce {

namespace {

using R = StorageRecoveryError;

ManagedStorageError unsafe()
{
    return R::unsafeManagedDirectory;
}

bool isRealFolder(const std::optional<FileStatus>& status)
{
    return status && status->type == FileType::directory;
}

// The folder's own status; a link on the way or at the end is no folder of ours.
Result<std::optional<FileStatus>, ManagedStorageError> statusBelow(const SafeDirectory& folder, const QString& name)
{
    // The status describes the item itself, and an error for a link is turned into the
    // unsafe-folder error that callers also give for a wrong type.
    auto status = itemStatus(folder, name);
    if (!status)
        return fail(status.error().kind == SafeFileError::Kind::symbolicLink ? unsafe()
                                                                             : ManagedStorageError(status.error()));
    return *status;
}

// Puts one parked file back under its old name. The caller has already looked for a file in the
// way, but one could appear after that look, so the move itself also refuses to replace.
Status<ManagedStorageError> moveBack(const SafeDirectory& root, const QString& from, const QString& to)
{
    if (auto moved = root.renameNoReplace(from, to); !moved)
        return fail(moved.error().kind == SafeFileError::Kind::alreadyExists
                        ? ManagedStorageError(R::quarantineCollision)
                        : ManagedStorageError(moved.error()));
    return success();
}

Status<ManagedStorageError> handleParkingFolder(const SafeDirectory& rootFolder, const ManagedStorage& storage,
                                                const QString& name, const QList<RecordedCopy>& records)
{
    const QString parkingRelative = pendingRemovalFolderName + u'/' + name;
    const QString parkingPath = storage.root() + u'/' + parkingRelative;
    // Read before anything is changed, so a parking folder whose contents are refused fails with
    // its files untouched.
    auto files = ManagedStorage::pendingRemovalEntries(parkingPath);
    if (!files)
        return files.failure();
    auto parking = rootFolder.openDirectory(parkingRelative);
    if (!parking)
        return fail(ManagedStorageError(parking.error()));
    const QUuid id = QUuid::fromString(name);
    const auto record =
        std::find_if(records.begin(), records.end(), [&](const RecordedCopy& each) { return each.id == id; });

    // Files go one by one and the folder stays until the end. If a removal fails, the folder still
    // marks the work as open, and the next run deletes what is left.
    if (record == records.end()) {
        // The record is gone: finish the removal.
        for (const QString& file : files->keys()) {
            if (auto removed = parking->removeFile(file); !removed)
                return fail(ManagedStorageError(removed.error()));
        }
    } else {
        // The record is still there: undo the removal, checking both targets before moving.
        const QString pdf = QStringLiteral("document.pdf");
        const QString epub = QStringLiteral("document.epub");
        // A record that cannot be read takes back the copy of whichever kind was parked.
        const QString managedFileName = !record->managedFileName.isEmpty() ? record->managedFileName
                                                                           : id.toString(QUuid::WithoutBraces).toLower()
                + (files->contains(epub) ? QStringLiteral(".epub") : QStringLiteral(".pdf"));
        const bool wantsEPUB = managedFileName.endsWith(QLatin1String(".epub"));
        std::optional<QString> parkedDocument;
        // An EPUB record prefers the parked EPUB but also accepts a file parked as "document.pdf",
        // which then returns under the ".epub" name. A PDF record with a parked EPUB is refused.
        // With neither file parked the value stays empty, as after an earlier run that moved the
        // document but not the plan, and only the plan is restored.
        if (wantsEPUB)
            parkedDocument = files->contains(epub) ? std::optional(epub)
                                                   : (files->contains(pdf) ? std::optional(pdf) : std::nullopt);
        else if (files->contains(epub))
            return fail(unsafe());
        else if (files->contains(pdf))
            parkedDocument = pdf;
        const bool parkedPlan = files->contains(QStringLiteral("reading.json"));
        const QString planName = readingPlanCacheFileName(id);
        const QString documents = storage.root() + u'/' + documentsFolderName;
        // Both targets are checked before either file moves. Otherwise a plan cache in the way
        // would be noticed only after the document had gone back, leaving the book half restored.
        if (parkedDocument) {
            auto taken = ManagedStorage::directoryListingContains(managedFileName, documents);
            if (!taken)
                return taken.failure();
            if (*taken)
                return fail(ManagedStorageError(R::quarantineCollision));
        }
        if (parkedPlan) {
            auto taken = ManagedStorage::directoryListingContains(planName, storage.root());
            if (!taken)
                return taken.failure();
            if (*taken)
                return fail(ManagedStorageError(R::quarantineCollision));
        }
        // The document goes back before its plan. If the second move fails, the book has its copy
        // again and the plan waits in the parking folder.
        if (parkedDocument) {
            if (auto moved = moveBack(rootFolder, parkingRelative + u'/' + *parkedDocument,
                                      documentsFolderName + u'/' + managedFileName);
                !moved)
                return moved;
        }
        if (parkedPlan) {
            if (auto moved = moveBack(rootFolder, parkingRelative + QStringLiteral("/reading.json"), planName); !moved)
                return moved;
        }
    }
    // Only an empty folder may go, so this must follow the deletions or moves above. A false
    // answer counts as a failure too, though files already moved or deleted stay as they are.
    auto emptied = removeEmptyDirectory(rootFolder, parkingRelative);
    if (!emptied)
        return fail(ManagedStorageError(emptied.error()));
    if (!*emptied)
        return fail(unsafe());
    return success();
}

} // namespace

Status<ManagedStorageError> finishPendingRemovals(const QString& root, const QList<RecordedCopy>& records,
                                                  const MaintenanceOptions& options)
{
    // Ends early only when the status was read and shows nothing there. A failed status falls
    // through to the checks below, which report the error.
    if (const auto parking = itemStatus(root + u'/' + pendingRemovalFolderName); parking && !parking->has_value())
        return success();
    const ManagedStorage storage(root);
    if (auto checked = storage.checkManagedRoot(); !checked)
        return checked;
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(ManagedStorageError(rootFolder.error()));
    rootFolder->setOperations(*options.operations);
    auto pendingStatus = statusBelow(*rootFolder, pendingRemovalFolderName);
    if (!pendingStatus)
        return pendingStatus.failure();
    if (!isRealFolder(*pendingStatus))
        return fail(unsafe());
    // Restored copies are moved into this folder, so a problem with it ends the run before any
    // parked file is touched.
    if (auto documents = storage.documentsDirectory(true); !documents)
        return documents;
    auto pending = rootFolder->openDirectory(pendingRemovalFolderName);
    if (!pending)
        return fail(ManagedStorageError(pending.error()));
    auto names = pending->entries();
    if (!names)
        return fail(ManagedStorageError(names.error()));
    for (const QString& name : *names) {
        auto status = statusBelow(*pending, name);
        if (!status)
            return status.failure();
        const QUuid id = QUuid::fromString(name);
        // The name must be exactly the text QUuid writes, in lower case and without braces.
        // Anything else, including plain files, is left where it is and does not stop the run.
        // Links never get this far, since their status error has already returned.
        if (!isRealFolder(*status) || id.toString(QUuid::WithoutBraces) != name)
            continue;
        if (auto handled = handleParkingFolder(*rootFolder, storage, name, records); !handled)
            return handled;
    }
    return success();
}

} // namespace lumavoce
