/*
 * Collects files left by imports that never finished and moves them under a per-run batch folder,
 * one subfolder for each document. The shorter overloads fill in an empty inbox set or a fresh
 * listing and hand on to the last one, which does the work. That one first decides everything from
 * the listing, then creates folders, and only then moves files one at a time, narrowing each
 * file's mode after its move. The first failure ends the run without undoing earlier moves, so a
 * later run with a new listing sees only what still lies in the old places.
 */
#include "library/maintenance/start_up_maintenance.h"

#include "library/maintenance/managed_folder_listing.h"

#include "foundation/readable_file.h"
#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"
#include "planning/model/reading_plan_json.h"

#include <QHash>

#include <algorithm>
#include <cerrno>

namespace lumavoce {

namespace {

using R = StorageRecoveryError;

struct Artifact {
    QUuid documentID;
    QString source; // relative to the data folder
    InterruptedArtifactKind kind;
};

// Creates the folder (0700) when missing; the folders on the way must exist already.
Status<ManagedStorageError> makeFolder(const SafeDirectory& root, const QString& relative)
{
    // The opened handle is dropped at once: callers need only the folder to exist and later reach
    // it again by its path relative to the root.
    if (auto made = root.openDirectory(relative, true, ownerOnlyFolderMode); !made)
        return fail(ManagedStorageError(made.error()));
    return success();
}

} // namespace

std::optional<QUuid> documentIDFromPlanFileName(const QString& name)
{
    static const QString suffix = QStringLiteral(".reading.json");
    if (!name.endsWith(suffix))
        return std::nullopt;
    const QUuid id = QUuid::fromString(name.chopped(suffix.size()));
    // Building the name again from the parsed id and comparing rejects every other spelling.
    // QUuid::fromString also reads lower-case text, but such a name differs from the rebuilt one
    // and is refused. Text that is no UUID parses to the null id, whose file name does not match
    // it either.
    if (readingPlanCacheFileName(id) != name)
        return std::nullopt;
    return id;
}

Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const QSet<QUuid>& known,
                                                              const MaintenanceOptions& options)
{
    return recoverInterruptedImports(root, known, {}, options);
}

Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const QSet<QUuid>& known,
                                                              const QSet<QUuid>& inboxIDs,
                                                              const MaintenanceOptions& options)
{
    auto contents = listDataFolder(root);
    if (!contents)
        return contents.failure();
    return recoverInterruptedImports(root, *contents, known, inboxIDs, options);
}

Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const DataFolderContents& contents,
                                                              const QSet<QUuid>& known, const QSet<QUuid>& inboxIDs,
                                                              const MaintenanceOptions& options)
{
    const FileOperations& ops = *options.operations;
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(ManagedStorageError(rootFolder.error()));
    rootFolder->setOperations(ops);

    // A managed copy is a book, with or without its record (the store adopts it again): it stays,
    // and so does its plan cache. Only a staging copy is left over: no import runs at start-up.
    QList<Artifact> found;
    // Must be complete before the plan caches are judged below, because a copy's id found here
    // keeps that book's plan in place.
    QSet<QUuid> copied;
    if (contents.managedFileNames) {
        for (const QString& name : *contents.managedFileNames) {
            if (const auto id = documentIDFromManagedFileName(name)) {
                copied.insert(*id);
            } else if (const auto staged = documentIDFromStagingFileName(name)) {
                // One whose inbox entry still exists is replaced when that import runs again.
                if (!inboxIDs.contains(*staged))
                    found.append({*staged, documentsFolderName + u'/' + name, InterruptedArtifactKind::stagingCopy});
            }
        }
    }
    // A plan is taken only when all three sets lack its id. A staging copy does not count as a
    // copy, so a document with just a staging copy and a plan has both moved.
    for (const PlanCacheEntry& plan : contents.planCaches) {
        if (!known.contains(plan.documentID) && !inboxIDs.contains(plan.documentID)
            && !copied.contains(plan.documentID))
            found.append({plan.documentID, plan.fileName, InterruptedArtifactKind::readingPlan});
    }
    // Returning here, before any folder is made, keeps a start with nothing to move from leaving
    // an empty batch behind.
    if (found.isEmpty())
        return qint64(0);

    // Checked before creating or opening, so that a link or a file under this name ends the run
    // instead of receiving the moved files.
    auto hasRecovery = realFolderOrNothing(*rootFolder, interruptedImportsFolderName);
    if (!hasRecovery)
        return hasRecovery.failure();
    if (!*hasRecovery) {
        if (auto made = makeFolder(*rootFolder, interruptedImportsFolderName); !made)
            return made.failure();
    }
    auto recovery = rootFolder->openDirectory(interruptedImportsFolderName);
    if (!recovery)
        return fail(ManagedStorageError(recovery.error()));
    // Kept private on every run that secures something. Linux desktops have no per-folder
    // backup exclusion to set.
    if (ops.changeMode(recovery->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(ManagedStorageError(SafeFileError::fromSystemError(errno, recovery->path())));
    // A new id for each run keeps a document's files apart from those an earlier run moved for the
    // same document.
    const QString batch =
        interruptedImportsFolderName + u'/' + options.makeBatchID().toString(QUuid::WithoutBraces).toLower();
    if (auto made = makeFolder(*rootFolder, batch); !made)
        return made.failure();

    // The root prefix is the same on both sides, so this orders by relative path. The order
    // settles which files have already moved when a later one fails.
    std::stable_sort(found.begin(), found.end(), [&](const Artifact& a, const Artifact& b) {
        return root + u'/' + a.source < root + u'/' + b.source;
    });
    QHash<QUuid, QString> folders;
    for (const Artifact& artifact : found) {
        // A document can appear twice, as a staging copy and as a plan. Both go into one folder,
        // made at the first of them.
        if (!folders.contains(artifact.documentID)) {
            const QString folder = batch + u'/' + artifact.documentID.toString(QUuid::WithoutBraces).toLower();
            if (auto made = makeFolder(*rootFolder, folder); !made)
                return made.failure();
            folders.insert(artifact.documentID, folder);
        }
        // The file takes its kind as its name, so two artifacts of the same document and kind
        // would meet at one target, and the second move would end as a collision.
        const QString target = folders.value(artifact.documentID) + u'/' + rawValue(artifact.kind);
        if (auto moved = rootFolder->renameNoReplace(artifact.source, target); !moved)
            return fail(moved.error().kind == SafeFileError::Kind::alreadyExists
                            ? ManagedStorageError(R::quarantineCollision)
                            : ManagedStorageError(moved.error()));
        // The mode is changed through the descriptor of the file opened at its new place, not by
        // path. When this fails the file has already moved, yet the caller gets the error and no
        // count.
        auto secured = ReadableFile::open(*rootFolder, target);
        if (!secured)
            return fail(ManagedStorageError(secured.error()));
        if (ops.changeMode(secured->descriptor(), ownerOnlyFileMode) != 0)
            return fail(ManagedStorageError(SafeFileError::fromSystemError(errno, secured->path())));
    }
    return qint64(found.size());
}

} // namespace lumavoce
