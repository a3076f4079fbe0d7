#pragma once

// The store's start-up repairs of its data folder, run before anything looks at the library.
//
// finishPendingRemovals handles each parking folder in "PendingRemoval": a book whose record is
// gone has its parked files deleted; a book whose record still exists gets them moved back.
// recoverInterruptedImports moves managed copies and plan caches without a record, and every
// staging copy, into a new batch folder under "InterruptedImports". Both check every folder they
// walk, follow no link, move without ever replacing (a file in the way is a collision) and delete
// only files they checked and emptied folders. Blocking; the store runs them on its thread.

#include "foundation/file_operations.h"
#include "foundation/result.h"
#include "library/storage/storage_recovery_error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

namespace lumavoce {

inline const QString interruptedImportsFolderName = QStringLiteral("InterruptedImports");

// A library record as the maintenance needs it: its id and its managed copy's file name
// ("<id lower>.pdf" or ".epub").
struct RecordedCopy {
    QUuid id;
    QString managedFileName;
    bool operator==(const RecordedCopy&) const = default;
};

struct MaintenanceOptions {
    const FileOperations* operations = &FileOperations::system();
    std::function<QUuid()> makeBatchID = [] { return QUuid::createUuid(); };
};

// `root` is the canonical data folder.
Status<ManagedStorageError> finishPendingRemovals(const QString& root, const QList<RecordedCopy>& records,
                                                  const MaintenanceOptions& options = {});

// How many files were secured. `known` holds the ids of every record.
Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const QSet<QUuid>& known,
                                                              const MaintenanceOptions& options = {});

} // namespace lumavoce
