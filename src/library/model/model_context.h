#pragma once

// The library model store: one SQLite file, "Library.store", with one table of DocumentRecord
// rows, and the context through which the GUI thread reads and changes them.
//
// Opening refuses a symbolic link, a hard-linked or non-regular file, an empty (0-byte) file, a
// file that is not an SQLite database or fails SQLite's quick check, and a database that holds
// anything but the library table with its columns in order; a refused file is never written or
// deleted. A missing file becomes an empty library, and so does an empty one whose journal shows
// that a process stopped while it created the file. A damaged file (isDamage) can be set aside
// under a new name so that a new library takes its place.
//
// A stored row that no record can hold (an unreadable id, a missing date) is left out of every
// fetch and reported by unreadableRows(); the other books stay usable and the row stays stored
// until setAsideUnreadableRows keeps it in a copy of the file and takes it out of the library.
//
// The context never saves by itself. Inserted, changed and deleted records reach the file only
// through save(), which writes them in one transaction: all or nothing. rollback() undoes the
// changes since the last save: changed records get their saved values back, deleted ones return,
// unsaved inserts are dropped. Records stay owned by the context for its whole life (a dropped or
// deleted record is detached, never destroyed early), so a pointer a view holds stays valid.
//
// Threads: create, use and destroy on the GUI thread (a database connection belongs to the thread
// that opened it).

#include "foundation/result.h"
#include "library/model/document_record.h"
#include "foundation/safe_file.h"
#include "library/model/model_store_error.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace lumavoce {

class ModelContext final : public QObject {
    Q_OBJECT

public:
    inline static const QString storeFileName = QStringLiteral("Library.store");
    inline static const QString tableName = QStringLiteral("DocumentRecord");

    // Opens (or creates) "Library.store" in `folder`, which must exist.
    static Result<std::unique_ptr<ModelContext>, ModelStoreError> open(const QString& folder);
    ~ModelContext() override;

    // Renames a damaged "Library.store" (and its journal files) to "Library.store.damaged-" +
    // the UTC time (yyyyMMdd-HHmmss), never replacing anything; gives the new path.
    static Result<QString, SafeFileError> setAside(const QString& folder, const QDateTime& now);

    // Every record: the stored ones in the database's order, then unsaved inserts; records
    // deleted but not yet saved are left out. A stored row already held by a record gives that
    // same record.
    Result<QList<DocumentRecord*>, ModelStoreError> fetchAll();

    // Takes a new record into the context (saved at the next save). A record whose id the
    // context already holds is refused and destroyed.
    Result<DocumentRecord*, ModelStoreError> insert(std::unique_ptr<DocumentRecord> record);
    // Marks a held record for deletion at the next save.
    void remove(DocumentRecord* record);

    // The ids (as stored) of the rows the last fetch left out because no record can hold them.
    const QStringList& unreadableRows() const { return m_unreadableRows; }
    // Copies the whole file as it is to "Library.store.unreadable-" + the UTC time
    // (yyyyMMdd-HHmmss), never replacing anything, and only then deletes from the table the rows
    // the last fetch could not read, so that their books can be recorded afresh; gives the
    // copy's path (empty when there was no such row). Unsaved changes stay unsaved.
    Result<QString, ModelStoreError> setAsideUnreadableRows(const QDateTime& now);

    bool hasChanges() const;
    Status<ModelStoreError> save();
    void rollback();

    // The file's path and the name of this context's database connection (for maintenance
    // pragmas in tests and benchmarks).
    const QString& filePath() const { return m_filePath; }
    const QString& connectionName() const { return m_connectionName; }

private:
    ModelContext(QString filePath, QString connectionName);
    DocumentRecord* adopt(std::unique_ptr<DocumentRecord> record);

    QString m_filePath;
    QString m_connectionName;
    std::vector<std::unique_ptr<DocumentRecord>> m_owned;
    QHash<QUuid, DocumentRecord*> m_live;
    QList<DocumentRecord*> m_inserted;
    QList<DocumentRecord*> m_deleted;
    QStringList m_unreadableRows;
    QList<qint64> m_unreadableRowIDs; // their rowids, in the same order
};

} // namespace lumavoce
