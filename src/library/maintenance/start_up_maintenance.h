#pragma once

// The store's start-up repairs of its data folder, run before anything looks at the library.
//
// finishPendingRemovals handles each parking folder in "PendingRemoval": a book whose record is
// gone has its parked files deleted; a book whose record still exists gets them moved back.
// findOrphanedBooks finds the managed copies that no record names: each is a book, which the
// store adopts again. recoverInterruptedImports moves plan caches that belong to no book, and
// every staging copy, into a new batch folder under "InterruptedImports"; a managed copy never
// leaves "Documents" at start-up. All check every folder they walk, follow no link, move without
// ever replacing (a file in the way is a collision) and delete only files they checked and
// emptied folders. Blocking; the store runs them on its thread.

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
// ("<id lower>.pdf" or ".epub"). An empty name stands for a record that exists but cannot be
// read: its copy keeps whichever of the two names it has.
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
// each an owned regular file. Listed once and handed to both scans below: adopting a book moves
// no file, and the recovery moves no managed copy.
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
// inbox entry still exists (`inboxIDs`) is moved, since its import runs again. Managed copies are
// books, never moved; a plan cache is moved only when no record, entry or copy of its book exists.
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

// A managed copy that neither a record names nor an inbox entry will import again: a book whose
// record was lost (a damaged library file or an unreadable row set aside, an import stopped
// between its copy and its save). What the library can know of it again without its record.
struct OrphanedBook {
    QUuid id;
    QString managedFileName; // "<id lower>.pdf" or ".epub"
    QString displayName;     // see findOrphanedBooks
    qint64 fileSizeBytes = 0;
    QDateTime importedAt; // the copy's modification time
    // The versions of its plan cache; 0 without one that names the book (it is planned again
    // when it opens).
    qint64 extractionVersion = 0;
    qint64 planVersion = 0;
    bool operator==(const OrphanedBook&) const = default;
};

// The title a document gives itself in its own metadata, from the managed copy at `path`; none
// when it gives none. Blocking.
using DocumentOwnTitle = std::function<std::optional<QString>(const QString& path)>;

// The orphaned books of the data folder, in name order, each with or without a plan cache, named
// as its import named it: the title `titles` gives (a starter book), else the one its import kept
// with the copy, else the document's own (`ownTitle`), else "Untitled PDF" or "Untitled EPUB".
// Reads only.
Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root, const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles = {},
                                                                   const DocumentOwnTitle& ownTitle = {});
Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(
    const QString& root, const DataFolderContents& contents, const QSet<QUuid>& known, const QSet<QUuid>& inboxIDs,
    const QHash<QUuid, QString>& titles = {}, const DocumentOwnTitle& ownTitle = {});

struct LeftoverFiles {
    int highlights = 0;  // highlights files of books with neither a record nor a copy
    int temporaries = 0; // temporaries of atomic writes, older than a day
    int layouts = 0;     // page layouts kept beside plan caches, of books without a record
    bool operator==(const LeftoverFiles&) const = default;
};

// Removes, in the data folder and its "Highlights", temporaries of plan, layout and highlights
// writes (". + name + .tmp-…") last changed more than a day before `now`, and, when `known` is
// given (every record's id), the kept page layouts of books that have no record and the
// highlights files of books that have neither a record nor a copy anywhere in the data folder
// (booksWithCopies): a book not (yet) in the library keeps its highlights until the user removes
// it. Best effort: an item that cannot be checked or removed stays.
LeftoverFiles removeLeftoverFiles(const QString& root, const std::optional<QSet<QUuid>>& known, const QDateTime& now);

// The books of which some copy exists in the data folder, read from the names alone: a managed
// or staging copy in "Documents", a parking folder in "PendingRemoval", a book's folder in a
// batch of "InterruptedImports", an entry or staging folder in "ImportInbox".
QSet<QUuid> booksWithCopies(const QString& root);

// The identifiers the inbox folder's names carry (entries, cancelled entries and staging
// folders), read from the names alone so that a damaged inbox still protects its books.
QSet<QUuid> inboxEntryIDs(const QString& inboxFolder);

} // namespace lumavoce
