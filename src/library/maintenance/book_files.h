#pragma once

// The files of a book that removing it from the library and resetting the reading history move
// and delete: its managed copy in "Documents", its plan cache, and the page layouts kept beside
// the plan. A removal parks the copy and the plan cache under "PendingRemoval/<id>" while the
// record is deleted, so that a failure can put them back and a stopped process is finished at the
// next start (finishPendingRemovals). Nothing here follows a link, and every file is checked to
// be an owned regular file before it is moved or deleted. Blocking; GUI thread.

#include "foundation/file_operations.h"
#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumavoce {

// A book whose files are to be parked.
struct ParkedBook {
    QUuid id;
    // The managed copy's name in "Documents".
    QString copyName;
    bool copyPresent = false;
    bool cachePresent = false;
};

// Checks the data folder, "Documents" and the book's copy and plan cache (each, where present,
// an owned regular file), then makes the book's fresh parking folder; none when anything fails.
std::optional<ParkedBook> prepareParking(const ManagedStorage& storage, const QUuid& id, const QString& copyName);
// Moves the present files into the parking folder; false at the first move that failed.
bool parkBook(const SafeDirectory& root, const ParkedBook& book);
// Moves the parked files back and removes the parking folder when that empties it, so that the
// removal can be tried again at once; one that still holds a file stays for the next start.
void rollBackParking(const SafeDirectory& root, const ParkedBook& book);
// Deletes the parking folder's files and the folder itself; false when anything stays.
bool removeParkedBook(const QString& root, const QUuid& id, const FileOperations& operations);
// Deletes the page layouts kept beside a book's plan; true when none is left.
bool removeKeptPageLayouts(const SafeDirectory& root, const QUuid& id);

// The names of the plan caches of `ids` that exist, each an owned regular file; none when a
// listing fails or a plan cache is something else.
std::optional<QStringList> ownedPlanCaches(const QString& root, const QList<QUuid>& ids);
// Deletes the plan caches (each checked again) and the page layouts kept for `ids`; false when
// anything stays.
bool removeReadingCaches(const QString& root, const QStringList& planCaches, const QList<QUuid>& ids,
                         const FileOperations& operations);

} // namespace lumavoce
