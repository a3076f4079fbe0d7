#pragma once

// The repairs of the library the store runs once at start-up, after loading its records: over
// the values the store hands in and the library file it opened, they give back the notices to
// show and what they changed, and touch nothing of the store itself.
//
// Blocking; the store runs them on its thread before anything looks at the library.

#include "foundation/result.h"
#include "library/maintenance/start_up_maintenance.h"
#include "library/model/model_store_error.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace lumavoce {

class InboxFiles;
class ModelContext;

// The library at start-up, as the store reads it once its records are loaded.
struct LibraryAtStartUp {
    // The data folder, canonical.
    QString root;
    // The copy of each record the library could read (its unreadable rows are the context's).
    QList<RecordedCopy> records;
    // The local import inbox's folder and the file calls its entries are changed with.
    QString inboxFolder;
    const InboxFiles* inboxFiles = nullptr;
    // The starter books' titles by id, as their delivery names them.
    QHash<QUuid, QString> starterTitles;
    // The title a managed copy gives itself, for a lost book that kept no name of its own.
    DocumentOwnTitle ownTitle;
    QDateTime now;
};

// Every record of the library: the readable ones, then each unreadable row of `context` that
// still names its book (with an empty file name: its copy keeps the kind it has).
QList<RecordedCopy> recordedCopies(const LibraryAtStartUp& library, const ModelContext& context);

// What the recovery of interrupted work did: its notices in the order they arose, how many books
// that had lost their record it recorded again (saved), and how many files left by interrupted
// imports it secured.
struct StartUpRecovery {
    QStringList notices;
    qsizetype adoptedBooks = 0;
    Result<qint64, ManagedStorageError> secured = qint64(0);
};

// In this order: the rows of `context` no record can hold are kept in a copy of the library file
// and taken out of it (while that fails, their books stay hidden and everything of theirs stays
// in place); inbox adds and removals a stopped process left half done are completed or undone;
// every managed copy without a record is adopted; files of interrupted imports are secured and
// leftovers removed. A copy that cannot be adopted now stays where it is, for the next start.
StartUpRecovery recoverAtStartUp(ModelContext& context, const LibraryAtStartUp& library);

// Records for books whose record was lost but whose managed copy remains, saved at once; gives
// how many were saved (nothing is kept of a failed save). Their reading state starts afresh; a
// book without a usable plan cache is planned when it opens.
Result<qsizetype, ModelStoreError> adoptOrphanedBooks(ModelContext& context, const QString& root,
                                                      const QList<OrphanedBook>& books);

} // namespace lumavoce
