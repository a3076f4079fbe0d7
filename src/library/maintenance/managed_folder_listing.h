// What start-up maintenance finds in the data folder: the plan caches and the managed copies,
// each an owned regular file, listed the same way for every scan.

#pragma once

#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "library/maintenance/start_up_maintenance.h"
#include "library/storage/managed_storage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumavoce {

// The data folder's plan caches that are owned regular files.
Result<QList<PlanCacheEntry>, ManagedStorageError> ownedPlanCaches(const SafeDirectory& rootFolder,
                                                                   const QString& root);

struct ManagedCopiesListing {
    SafeDirectory folder;
    QString path;
    // Only owned regular files; anything else there is never a book's copy.
    QStringList ownedNames;
};

// The managed documents folder, open, with its owned files; nothing when it does not exist. A
// link or a file in its place is refused as unsafe.
Result<std::optional<ManagedCopiesListing>, ManagedStorageError> listManagedCopies(const SafeDirectory& rootFolder,
                                                                                   const QString& root);

// Whether `name` below `root` is a real folder; a link or a file there is refused as unsafe.
Result<bool, ManagedStorageError> realFolderOrNothing(const SafeDirectory& root, const QString& name);

} // namespace lumavoce
