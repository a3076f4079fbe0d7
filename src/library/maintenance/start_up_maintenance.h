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

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QStringList>

#include <functional>
#include <optional>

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

// What the scans of one start read of the data folder: its plan caches and its managed copies,
// each an owned regular file. Listed once and handed to both scans below, which move or adopt
// nothing the other one reads.
struct PlanCacheEntry {
    QUuid documentID;
    QString fileName;
};
struct DataFolderContents {
    QList<PlanCacheEntry> planCaches;
    // The names in "Documents"; none when there is no such folder.
    std::optional<QStringList> managedFileNames;
};

// Fails when the data folder cannot be opened or read, or "Documents" is a link or a file.
Result<DataFolderContents, ManagedStorageError> listDataFolder(const QString& root);

// How many files were secured. `known` holds the ids of every record. Nothing of a book whose
// inbox entry still exists (`inboxIDs`) is moved, since its import runs again; neither a managed
// copy nor a plan cache is moved while the other of the same book exists.
Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const QSet<QUuid>& known,
                                                              const MaintenanceOptions& options = {});
Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const QSet<QUuid>& known,
                                                              const QSet<QUuid>& inboxIDs,
                                                              const MaintenanceOptions& options = {});
Result<qint64, ManagedStorageError> recoverInterruptedImports(const QString& root, const DataFolderContents& contents,
                                                              const QSet<QUuid>& known, const QSet<QUuid>& inboxIDs,
                                                              const MaintenanceOptions& options = {});

// The book identifier in a plan cache's name: exactly upper-case UUID text + ".reading.json".
std::optional<QUuid> documentIDFromPlanFileName(const QString& fileName);

// A managed copy with a plan cache and neither a record nor an inbox entry: a book whose record
// was lost (a damaged library file set aside, or an import stopped between the plan and the
// save). What the library can know of it again without its record.
struct OrphanedBook {
    QUuid id;
    QString managedFileName; // "<id lower>.pdf" or ".epub"
    QString displayName;     // the plan's first heading, else "Untitled PDF" or "Untitled EPUB"
    qint64 fileSizeBytes = 0;
    QDateTime importedAt; // the copy's modification time
    qint64 extractionVersion = 0;
    qint64 planVersion = 0;
    bool operator==(const OrphanedBook&) const = default;
};

// The orphaned books of the data folder, in name order. A copy whose identifier `titles` names
// (a starter book, planned only when first opened) counts without a plan and takes that title.
// Reads only.
Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root, const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles = {});
Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root,
                                                                   const DataFolderContents& contents,
                                                                   const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles = {});

inline const QString highlightsFolderName = QStringLiteral("Highlights");

struct LeftoverFiles {
    int highlights = 0;  // highlights files of books without a record
    int temporaries = 0; // temporaries of atomic writes, older than a day
    int layouts = 0;     // page layouts kept beside plan caches, of books without a record
    bool operator==(const LeftoverFiles&) const = default;
};

// Removes, in the data folder and its "Highlights", temporaries of plan, layout and highlights
// writes (". + name + .tmp-…") last changed more than a day before `now`, and, when `known` is
// given (every record's id), the highlights files and kept page layouts of books that have no
// record. Best effort: an item
// that cannot be checked or removed stays.
LeftoverFiles removeLeftoverFiles(const QString& root, const std::optional<QSet<QUuid>>& known, const QDateTime& now);

// The identifiers the inbox folder's names carry (entries, cancelled entries and staging
// folders), read from the names alone so that a damaged inbox still protects its books.
QSet<QUuid> inboxEntryIDs(const QString& inboxFolder);

} // namespace lumavoce
