/*
 * Reads the data folder into plain lists of names, which the start-up scans then work from without
 * listing again. The root is opened once and both listings go through that handle, plan caches
 * first, then managed copies. A name is kept only if it passes the ownership check. An error in
 * either listing fails the whole result, so a caller never takes a partial list for a complete
 * one.
 */
#include "library/maintenance/managed_folder_listing.h"

#include "foundation/folder_tree.h"
#include "library/maintenance/start_up_maintenance.h"

namespace lumavoce {

Result<bool, ManagedStorageError> realFolderOrNothing(const SafeDirectory& root, const QString& name)
{
    auto status = itemStatus(root, name);
    // A link reported as an error by the status call gets the same answer as a file found in the
    // folder's place below; other errors pass through unchanged.
    if (!status)
        return fail(status.error().kind == SafeFileError::Kind::symbolicLink
                        ? ManagedStorageError(StorageRecoveryError::unsafeManagedDirectory)
                        : ManagedStorageError(status.error()));
    // Absence is an ordinary answer, not an error, so callers can create the folder or go on
    // without it.
    if (!*status)
        return false;
    if ((*status)->type != FileType::directory)
        return fail(ManagedStorageError(StorageRecoveryError::unsafeManagedDirectory));
    return true;
}

Result<QList<PlanCacheEntry>, ManagedStorageError> ownedPlanCaches(const SafeDirectory& rootFolder, const QString& root)
{
    auto names = rootFolder.entries();
    if (!names)
        return fail(ManagedStorageError(names.error()));
    QList<PlanCacheEntry> plans;
    for (const QString& name : std::as_const(*names)) {
        const auto id = documentIDFromPlanFileName(name);
        // The name is tested first, so the file check runs only for names that are plan caches.
        if (id && ManagedStorage::isOwnedRegularFile(root + u'/' + name, root))
            plans.append({*id, name});
    }
    return plans;
}

Result<std::optional<ManagedCopiesListing>, ManagedStorageError> listManagedCopies(const SafeDirectory& rootFolder,
                                                                                   const QString& root)
{
    auto exists = realFolderOrNothing(rootFolder, documentsFolderName);
    if (!exists)
        return exists.failure();
    // An empty optional means that there is no folder; a listing with no names means that the
    // folder holds no owned file.
    if (!*exists)
        return std::optional<ManagedCopiesListing>();
    auto folder = rootFolder.openDirectory(documentsFolderName);
    if (!folder)
        return fail(ManagedStorageError(folder.error()));
    auto names = folder->entries();
    if (!names)
        return fail(ManagedStorageError(names.error()));
    ManagedCopiesListing listing;
    // The open folder moves into the listing, so it stays open for as long as the caller keeps the
    // result.
    listing.folder = std::move(*folder);
    listing.path = root + u'/' + documentsFolderName;
    for (const QString& name : std::as_const(*names)) {
        if (ManagedStorage::isOwnedRegularFile(listing.path + u'/' + name, listing.path))
            listing.ownedNames.append(name);
    }
    return std::optional<ManagedCopiesListing>(std::move(listing));
}

Result<DataFolderContents, ManagedStorageError> listDataFolder(const QString& root)
{
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(ManagedStorageError(rootFolder.error()));
    auto plans = ownedPlanCaches(*rootFolder, root);
    if (!plans)
        return plans.failure();
    auto copies = listManagedCopies(*rootFolder, root);
    if (!copies)
        return copies.failure();
    DataFolderContents contents;
    contents.planCaches = std::move(*plans);
    // Left unset when the folder is missing, which lets the scans tell that from an empty folder.
    if (*copies)
        contents.managedFileNames = std::move((*copies)->ownedNames);
    return contents;
}

} // namespace lumavoce
