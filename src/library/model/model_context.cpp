/*
 * Keeps the library's records in one SQLite table and hands them out as live DocumentRecord
 * objects. open checks the file, its schema and its pages before it returns a context. fetchAll
 * then turns rows into records, with one object for each id in m_live, and notes the rows it
 * cannot decode; setAsideUnreadableRows works from those notes, so it needs a fetch first. insert,
 * remove and attribute writes only mark records: save carries the marks to the file in one
 * transaction, and rollback drops them. setAside works on the folder alone, for a library file
 * that has to make way for a new one.
 */
#include "library/model/model_context.h"

#include "foundation/uuid_text.h"
#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

using Kind = ModelStoreError::Kind;

// Columns in their stored order with their declared types.
struct Column {
    const char* name;
    const char* type;
    // Empty, never null, for a column without constraints. open adds missing columns by name and
    // type alone, so a column that it adds must be able to hold NULL.
    const char* constraints;
};

// The position of an entry is the column's number everywhere: in columnList, in the order of
// bindValues, in the indexes of decodeRow and in the enum. A change of order here has to be made
// in all of them, and inspectSchema then refuses files with the old order.
constexpr Column columns[documentRecordAttributeCount] = {
    {"id", "TEXT", "NOT NULL UNIQUE"},
    {"displayName", "TEXT", "NOT NULL"},
    {"author", "TEXT", ""},
    {"filePath", "TEXT", "NOT NULL"},
    {"importedAt", "INTEGER", "NOT NULL"},
    {"fileSizeBytes", "INTEGER", "NOT NULL"},
    {"lastOpened", "INTEGER", "NOT NULL"},
    {"extractionVersion", "INTEGER", "NOT NULL"},
    {"planVersion", "INTEGER", "NOT NULL DEFAULT 0"},
    {"segmentIndex", "INTEGER", "NOT NULL"},
    // SQLite keeps no NaN: a NULL offset or rate stands for it.
    {"segmentOffset", "REAL", ""},
    {"sourcePage", "INTEGER", "NOT NULL"},
    {"sourceLocation", "INTEGER", "NOT NULL"},
    {"playbackRate", "REAL", ""},
    {"voiceID", "TEXT", ""},
    {"engineID", "TEXT", "NOT NULL"},
    {"modelVersion", "TEXT", ""},
    {"completed", "INTEGER", "NOT NULL DEFAULT 0"},
    {"hasResolvedReadingStart", "INTEGER", "NOT NULL DEFAULT 0"},
    {"readingStartPolicyVersion", "INTEGER", "NOT NULL DEFAULT 0"},
    {"sha256", "TEXT", ""},
    {"fileModifiedAt", "INTEGER", ""},
};

QString columnList()
{
    QStringList names;
    for (const Column& column : columns)
        names.append(QString::fromLatin1(column.name));
    return names.join(QStringLiteral(", "));
}

QString createTableStatement()
{
    QStringList definitions;
    for (const Column& column : columns) {
        QString definition = QString::fromLatin1(column.name) + u' ' + QString::fromLatin1(column.type);
        if (*column.constraints)
            definition += u' ' + QString::fromLatin1(column.constraints);
        definitions.append(definition);
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(ModelContext::tableName, definitions.join(QStringLiteral(", ")));
}

ModelStoreError databaseError(const QSqlError& error)
{
    // SQLite's extended codes carry the primary code in their low byte: 2067 is 8 * 256 + 19, so
    // its primary code is 19, a constraint failure. Text that is no number becomes 0 and stays a
    // databaseFailure.
    const int code = error.nativeErrorCode().toInt();
    const int primary = code & 0xff;
    Kind kind = Kind::databaseFailure;
    if (primary == 13) // SQLITE_FULL
        kind = Kind::storageFull;
    else if (code == 2067 || code == 1555 || (primary == 19 && error.databaseText().contains(QLatin1String("UNIQUE"))))
        kind = Kind::duplicateID;            // SQLITE_CONSTRAINT_UNIQUE / _PRIMARYKEY
    else if (primary == 26 || primary == 11) // SQLITE_NOTADB, SQLITE_CORRUPT
        kind = Kind::notDatabase;
    return {kind, error.text()};
}

// Whether a rollback journal beside an empty library file belongs to the creation of a new one:
// a journal with no complete header (SQLite ignores it), or one whose header records that the
// file held no page when its transaction began. Any other journal, or none, leaves the emptiness
// unexplained.
bool journalOfNewFile(const QString& journalPath)
{
    const auto status = itemStatus(journalPath);
    if (!status || !status->has_value() || (*status)->type != FileType::regular || (*status)->linkCount != 1)
        return false;
    auto file = ReadableFile::open(journalPath);
    if (!file)
        return false;
    // The header: eight magic bytes, the page count, the checksum nonce, then the database's
    // size in pages when the transaction began (big-endian).
    static constexpr unsigned char magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    constexpr qint64 headerBytes = 20;
    QByteArray header;
    const auto read = file->stream(headerBytes, [&](QByteArrayView piece) {
        header.append(piece);
        return true;
    });
    if (!read)
        return false;
    if (header.size() < headerBytes)
        return true;
    if (QByteArrayView(header).first(8) != QByteArrayView(reinterpret_cast<const char*>(magic), 8))
        return false;
    // The size follows 8 bytes of magic, 4 of page count and 4 of nonce, so it starts at offset 16
    // and ends the 20 header bytes. Bytes 00 00 00 03 mean three pages and give false.
    return qFromBigEndian<quint32>(header.constData() + 16) == 0;
}

// The file at `path` must be absent or a regular file of one link; a present, non-empty file
// must start with SQLite's header.
Status<ModelStoreError> checkStoreFile(const QString& path, bool mustExist)
{
    // The outer result says whether the status could be read, the inner one whether anything is
    // there. A failed read is an error even when the file may be absent.
    const auto status = itemStatus(path);
    if (!status || (!status->has_value() && mustExist))
        return fail(ModelStoreError{Kind::databaseFailure, path});
    if (!status->has_value())
        return success();
    const FileStatus& item = **status;
    if (item.type == FileType::symbolicLink)
        return fail(ModelStoreError{Kind::linkedFile, path});
    if (item.type != FileType::regular)
        return fail(ModelStoreError{Kind::notRegularFile, path});
    if (item.linkCount != 1)
        return fail(ModelStoreError{Kind::linkedFile, path});
    if (item.size == 0) {
        // SQLite made an empty file itself (mustExist), a process stopped while it made the first
        // library (its journal says the file held nothing before), or the file lost its content.
        if (mustExist || journalOfNewFile(path + QStringLiteral("-journal")))
            return success();
        return fail(ModelStoreError{Kind::emptyFile, path});
    }

    auto file = ReadableFile::open(path);
    if (!file)
        return fail(ModelStoreError{Kind::databaseFailure, path});
    static constexpr char header[] = "SQLite format 3"; // followed by a NUL, 16 bytes in all
    QByteArray bytes;
    // sizeof counts the closing NUL, so 16 bytes are asked for and compared; a file of fewer bytes
    // differs in length and is refused as notDatabase.
    const auto read = file->stream(sizeof header, [&](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    if (!read || bytes != QByteArrayView(header, sizeof header))
        return fail(ModelStoreError{Kind::notDatabase, path});
    return success();
}

// What inspectSchema found, and so what open has left to do: create the table, add two columns, or
// nothing.
enum class Schema {
    empty,
    withoutFingerprint, // an older library: the fingerprint columns are added
    current,
};

// The library table with its columns in order, and nothing else, or an empty database.
Result<Schema, ModelStoreError> inspectSchema(const QSqlDatabase& database)
{
    QSqlQuery objects(database);
    if (!objects.exec(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master"))) {
        ModelStoreError error = databaseError(objects.lastError());
        if (error.kind == Kind::databaseFailure)
            error.kind = Kind::notDatabase;
        return fail(error);
    }
    bool hasTable = false;
    while (objects.next()) {
        const QString type = objects.value(0).toString();
        const QString name = objects.value(1).toString();
        const QString table = objects.value(2).toString();
        // SQLite itself makes an index whose name starts with sqlite_autoindex_ for the UNIQUE id,
        // so that one is expected. Any other table, index, view or trigger makes the file foreign,
        // and open then returns before it changes anything in it.
        if (type == QLatin1String("table") && name == ModelContext::tableName)
            hasTable = true;
        else if (!(type == QLatin1String("index") && table == ModelContext::tableName
                   && name.startsWith(QLatin1String("sqlite_autoindex_"))))
            return fail(ModelStoreError{Kind::foreignSchema, name});
    }
    if (!hasTable)
        return Schema::empty;

    QSqlQuery info(database);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(ModelContext::tableName)))
        return fail(databaseError(info.lastError()));
    int index = 0;
    while (info.next()) {
        // The bound is tested first, so a 23rd column is refused before columns[22] could be read.
        // Fields 1 and 2 of table_info are the name and the type; constraints are not compared.
        if (index >= documentRecordAttributeCount || info.value(1).toString() != QLatin1String(columns[index].name)
            || info.value(2).toString() != QLatin1String(columns[index].type))
            return fail(ModelStoreError{Kind::foreignSchema, info.value(1).toString()});
        ++index;
    }
    // The loop has proved that the names match from the start: 20 columns are the older layout, 22
    // the current one, and 21 or fewer than 20 are foreign.
    if (index == documentRecordAttributeCountWithoutFingerprint)
        return Schema::withoutFingerprint;
    if (index != documentRecordAttributeCount)
        return fail(ModelStoreError{Kind::foreignSchema, ModelContext::tableName});
    return Schema::current;
}

// SQLite's own check of the file's pages and indexes; a truncated or overwritten file fails it
// even when its header and schema still read.
Status<ModelStoreError> quickCheck(const QSqlDatabase& database)
{
    QSqlQuery check(database);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return fail(ModelStoreError{Kind::notDatabase, check.lastError().text()});
    // A sound file gives the single row "ok"; otherwise the first row describes a problem and
    // becomes the error's detail.
    if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
        return fail(ModelStoreError{Kind::notDatabase, check.value(0).toString()});
    return success();
}

qint64 instant(const QDateTime& time, bool* valid)
{
    *valid = time.isValid();
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

QVariant realOrNull(double value)
{
    return std::isnan(value) ? QVariant(QMetaType(QMetaType::Double)) : QVariant(value);
}

// Binds the attributes after `id`, then `id` (the order of the UPDATE statement), or all of them
// in column order (INSERT).
void bindValues(QSqlQuery& query, const DocumentRecordValues& values, bool idLast)
{
    // addBindValue fills the placeholders in call order, so the calls below must follow the
    // columns. In an UPDATE the 21 other values come first and the id is the 22nd, for the WHERE
    // clause.
    const QString id = uuidText(values.id);
    if (!idLast)
        query.addBindValue(id);
    bool importedValid = false;
    bool openedValid = false;
    const qint64 imported = instant(values.importedAt, &importedValid);
    const qint64 opened = instant(values.lastOpened, &openedValid);
    query.addBindValue(values.displayName);
    query.addBindValue(optionalText(values.author));
    query.addBindValue(values.filePath);
    // An invalid time binds NULL, which the column's NOT NULL refuses, so save fails and undoes
    // its transaction instead of storing a false date.
    query.addBindValue(importedValid ? QVariant(imported) : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(values.fileSizeBytes);
    query.addBindValue(openedValid ? QVariant(opened) : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(values.extractionVersion);
    query.addBindValue(values.planVersion);
    query.addBindValue(values.segmentIndex);
    query.addBindValue(realOrNull(values.segmentOffset));
    query.addBindValue(values.sourcePage);
    query.addBindValue(values.sourceLocation);
    query.addBindValue(realOrNull(double(values.playbackRate)));
    query.addBindValue(optionalText(values.voiceID));
    query.addBindValue(values.engineID);
    query.addBindValue(optionalText(values.modelVersion));
    query.addBindValue(values.completed ? 1 : 0);
    query.addBindValue(values.hasResolvedReadingStart ? 1 : 0);
    query.addBindValue(values.readingStartPolicyVersion);
    query.addBindValue(optionalText(values.sha256));
    bool modifiedValid = false;
    const qint64 modified = values.fileModifiedAt ? instant(*values.fileModifiedAt, &modifiedValid) : 0;
    query.addBindValue(modifiedValid ? QVariant(modified) : QVariant(QMetaType(QMetaType::LongLong)));
    if (idLast)
        query.addBindValue(id);
}

std::optional<QString> textOrAbsent(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

Result<DocumentRecordValues, ModelStoreError> decodeRow(const QSqlQuery& row)
{
    DocumentRecordValues values;
    const QString idText = row.value(0).toString();
    values.id = QUuid::fromString(idText);
    // Only a bad id or a missing time makes a row unreadable. The raw id text goes into the error,
    // because a row refused for its time may still name its book, and recordedCopies parses that
    // text again.
    if (values.id.isNull() || row.value(4).isNull() || row.value(6).isNull())
        return fail(ModelStoreError{Kind::invalidRecord, idText});
    values.displayName = row.value(1).toString();
    values.author = textOrAbsent(row.value(2));
    values.filePath = row.value(3).toString();
    values.importedAt = QDateTime::fromMSecsSinceEpoch(row.value(4).toLongLong(), Qt::UTC);
    values.fileSizeBytes = row.value(5).toLongLong();
    values.lastOpened = QDateTime::fromMSecsSinceEpoch(row.value(6).toLongLong(), Qt::UTC);
    values.extractionVersion = row.value(7).toLongLong();
    values.planVersion = row.value(8).toLongLong();
    values.segmentIndex = row.value(9).toLongLong();
    values.segmentOffset = row.value(10).isNull() ? std::numeric_limits<double>::quiet_NaN() : row.value(10).toDouble();
    values.sourcePage = row.value(11).toLongLong();
    values.sourceLocation = row.value(12).toLongLong();
    values.playbackRate =
        row.value(13).isNull() ? std::numeric_limits<float>::quiet_NaN() : float(row.value(13).toDouble());
    values.voiceID = textOrAbsent(row.value(14));
    values.engineID = row.value(15).toString();
    values.modelVersion = textOrAbsent(row.value(16));
    values.completed = row.value(17).toLongLong() != 0;
    values.hasResolvedReadingStart = row.value(18).toLongLong() != 0;
    values.readingStartPolicyVersion = row.value(19).toLongLong();
    // A fingerprint that is not one is no fingerprint: the copy is proven again at its opening.
    values.sha256 = textOrAbsent(row.value(20));
    if (values.sha256 && (values.sha256->size() != 64 || values.sha256->toLower() != *values.sha256))
        values.sha256.reset();
    if (!row.value(21).isNull())
        values.fileModifiedAt = QDateTime::fromMSecsSinceEpoch(row.value(21).toLongLong(), Qt::UTC);
    return values;
}

void closeConnection(const QString& name)
{
    {
        // The handle must be gone before removeDatabase, since Qt otherwise warns that the
        // connection is still in use; that is why it lives in a block of its own. The false keeps
        // Qt from opening a closed connection.
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

ModelContext::ModelContext(QString filePath, QString connectionName)
    : m_filePath(std::move(filePath))
    , m_connectionName(std::move(connectionName))
{
}

ModelContext::~ModelContext()
{
    closeConnection(m_connectionName);
}

Result<std::unique_ptr<ModelContext>, ModelStoreError> ModelContext::open(const QString& folder)
{
    const QString path = folder + u'/' + storeFileName;
    // Checked before SQLite touches the path, because opening an absent file creates it and
    // opening a link follows it.
    if (auto checked = checkStoreFile(path, false); !checked)
        return checked.failure();

    const QString name = QStringLiteral("lumavoce.library.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared before the handle and the queries, so on an early return it is destroyed after
    // them, and its destructor removes a connection that nothing uses any more.
    std::unique_ptr<ModelContext> context(new ModelContext(path, name));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    if (!database.open())
        return fail(databaseError(database.lastError()));
    // Whatever stands at the path now is what SQLite opened: check it again.
    if (auto checked = checkStoreFile(path, true); !checked)
        return checked.failure();

    // Schema and pages are checked before the first write, so a foreign or damaged file is refused
    // with its tables as they were.
    auto schema = inspectSchema(database);
    if (!schema)
        return schema.failure();
    if (auto checked = quickCheck(database); !checked)
        return checked.failure();
    QSqlQuery setup(database);
    // The setting belongs to the connection and not to the file, so it is made at every open. With
    // FULL, SQLite waits for its data to reach the disk at the critical moments of a commit.
    if (!setup.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return fail(databaseError(setup.lastError()));
    if (*schema == Schema::empty && !setup.exec(createTableStatement()))
        return fail(databaseError(setup.lastError()));
    if (*schema == Schema::withoutFingerprint) {
        // Added in one transaction; the older rows read with no fingerprint.
        if (!database.transaction())
            return fail(databaseError(database.lastError()));
        for (int index = documentRecordAttributeCountWithoutFingerprint; index < documentRecordAttributeCount;
             ++index) {
            if (!setup.exec(
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(tableName, QLatin1String(columns[index].name), QLatin1String(columns[index].type)))) {
                const QSqlError error = setup.lastError();
                database.rollback();
                return fail(databaseError(error));
            }
        }
        setup.finish();
        if (!database.commit())
            return fail(databaseError(database.lastError()));
    }
    return context;
}

Result<QString, SafeFileError> ModelContext::setAside(const QString& folder, const QDateTime& now)
{
    auto directory = SafeDirectory::openRoot(folder);
    if (!directory)
        return directory.failure();
    // The time is in UTC, so the name does not depend on the time zone. The first try takes the
    // bare stem, later ones add -2, -3 and so on.
    const QString stem =
        storeFileName + QStringLiteral(".damaged-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? stem : stem + u'-' + QString::number(attempt);
        auto moved = directory->renameNoReplace(storeFileName, name);
        // Only a taken name leads to another try. With 99 names taken the hundredth is still
        // tried; if that is taken too, its alreadyExists is returned.
        if (!moved && moved.error().kind == SafeFileError::Kind::alreadyExists && attempt < 100)
            continue;
        if (!moved)
            return moved.failure();
        // A journal left beside the damaged file belongs to it, never to the new library.
        for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            // SQLite finds a journal by the database's name plus a suffix, so the journal takes
            // the new name with the same suffix and stays paired with the moved file. A missing
            // one is the normal case.
            auto journal = directory->renameNoReplace(storeFileName + suffix, name + suffix);
            if (!journal && journal.error().kind != SafeFileError::Kind::notFound)
                return journal.failure();
        }
        return directory->path() + u'/' + name;
    }
}

Result<QString, ModelStoreError> ModelContext::setAsideUnreadableRows(const QDateTime& now)
{
    // The list is filled by fetchAll; before a fetch, or when every row could be read, nothing is
    // copied and the returned path is empty.
    if (m_unreadableRowIDs.isEmpty())
        return QString();
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    const QString folder = m_filePath.left(m_filePath.lastIndexOf(u'/'));
    const QString stem =
        storeFileName + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy;
    for (int attempt = 1; copy.isEmpty(); ++attempt) {
        const QString name = attempt == 1 ? stem : stem + u'-' + QString::number(attempt);
        const auto taken = itemStatus(folder + u'/' + name);
        if (!taken)
            return fail(ModelStoreError{Kind::databaseFailure, folder + u'/' + name});
        if (taken->has_value()) {
            if (attempt >= 100)
                return fail(ModelStoreError{Kind::databaseFailure, folder + u'/' + name});
            continue;
        }
        // SQLite writes the copy itself, whole and consistent, and never over an existing file.
        QSqlQuery vacuum(database);
        // Runs before the transaction because SQLite refuses VACUUM inside one, and because the
        // rows may be deleted only once the copy exists. When a later step fails, the copy stays
        // and so do the rows.
        vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.addBindValue(folder + u'/' + name);
        if (!vacuum.exec())
            return fail(databaseError(vacuum.lastError()));
        copy = folder + u'/' + name;
    }

    if (!database.transaction())
        return fail(databaseError(database.lastError()));
    QSqlQuery removal(database);
    // Deleted by rowid, since the id text of such a row may be no valid UUID and cannot serve as
    // its key.
    removal.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(tableName));
    for (const qint64 row : std::as_const(m_unreadableRowIDs)) {
        removal.addBindValue(row);
        if (!removal.exec()) {
            const QSqlError error = removal.lastError();
            database.rollback();
            return fail(databaseError(error));
        }
    }
    removal.finish();
    if (!database.commit()) {
        const QSqlError error = database.lastError();
        database.rollback();
        return fail(databaseError(error));
    }
    // Cleared only after the commit. recoverAtStartUp lists the recorded ids after this call, so
    // these books no longer count as known and their copies can be adopted; after a failure, those
    // that still name their book count as known and are not adopted.
    m_unreadableRows.clear();
    m_unreadableRowIDs.clear();
    return copy;
}

DocumentRecord* ModelContext::adopt(std::unique_ptr<DocumentRecord> record)
{
    // The raw pointer is taken first, because the move empties record. m_owned keeps the object
    // until the context goes, also after its removal, so pointers handed out stay valid that long.
    DocumentRecord* held = record.get();
    held->m_context = this;
    m_owned.push_back(std::move(record));
    m_live.insert(held->id(), held);
    return held;
}

Result<QList<DocumentRecord*>, ModelStoreError> ModelContext::fetchAll()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // rowid comes after the 22 columns and so is read at index 22, which is
    // documentRecordAttributeCount.
    if (!query.exec(QStringLiteral("SELECT %1, rowid FROM %2 ORDER BY rowid").arg(columnList(), tableName)))
        return fail(databaseError(query.lastError()));

    QList<DocumentRecord*> records;
    QStringList unreadable;
    QList<qint64> unreadableRowIDs;
    while (query.next()) {
        auto values = decodeRow(query);
        if (!values) {
            unreadable.append(values.error().detail);
            unreadableRowIDs.append(query.value(documentRecordAttributeCount).toLongLong());
            continue;
        }
        // A book already held keeps its object and its values, so pointers stay the same and
        // unsaved edits are not overwritten by the row.
        DocumentRecord* record = m_live.value(values->id);
        if (!record)
            record = adopt(std::unique_ptr<DocumentRecord>(new DocumentRecord(DocumentRecord::FromStore{}, *values)));
        // A record marked deleted still has its row until the save, and is left out here.
        if (record->m_state == DocumentRecord::State::persisted)
            records.append(record);
    }
    // next() is false both at the end and on an error. The lists of unreadable rows are replaced
    // only after this test, so a failed fetch leaves the earlier ones.
    if (query.lastError().isValid())
        return fail(databaseError(query.lastError()));
    m_unreadableRows = unreadable;
    m_unreadableRowIDs = unreadableRowIDs;
    records.append(m_inserted);
    return records;
}

Result<DocumentRecord*, ModelStoreError> ModelContext::insert(std::unique_ptr<DocumentRecord> record)
{
    if (!record || record->m_state != DocumentRecord::State::unattached)
        return fail(ModelStoreError{Kind::databaseFailure, QStringLiteral("record already held")});
    // m_live also holds records marked deleted, so their id becomes free only after a save. An id
    // that stands in the file but was not fetched is caught by UNIQUE in save.
    if (m_live.contains(record->id()))
        return fail(ModelStoreError{Kind::duplicateID, uuidText(record->id())});
    record->m_state = DocumentRecord::State::inserted;
    // The mark makes save copy the values to m_savedValues. Without it, a later rollback of an
    // edit would restore that member's empty defaults.
    record->m_dirty = true;
    DocumentRecord* held = adopt(std::move(record));
    m_inserted.append(held);
    return held;
}

void ModelContext::remove(DocumentRecord* record)
{
    if (!record || record->m_context != this)
        return;
    // An inserted record has no row, so it leaves at once; a persisted one waits for save to
    // delete its row. A second removal matches neither state and does nothing.
    if (record->m_state == DocumentRecord::State::inserted) {
        m_inserted.removeOne(record);
        m_live.remove(record->id());
        record->m_state = DocumentRecord::State::detached;
        record->m_context = nullptr;
    } else if (record->m_state == DocumentRecord::State::persisted) {
        record->m_state = DocumentRecord::State::deleted;
        m_deleted.append(record);
    }
}

bool ModelContext::hasChanges() const
{
    if (!m_inserted.isEmpty() || !m_deleted.isEmpty())
        return true;
    for (const DocumentRecord* record : m_live)
        if (record->m_dirty)
            return true;
    return false;
}

Status<ModelStoreError> ModelContext::save()
{
    if (!hasChanges())
        return success();
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    if (!database.transaction())
        return fail(databaseError(database.lastError()));

    // Undoes the file's transaction only. The records keep their marks, so the caller can save
    // again or call rollback.
    auto abandon = [&](const QSqlError& error) -> Status<ModelStoreError> {
        database.rollback();
        return fail(databaseError(error));
    };

    QSqlQuery query(database);
    if (!m_deleted.isEmpty()) {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(tableName));
        for (const DocumentRecord* record : std::as_const(m_deleted)) {
            query.addBindValue(uuidText(record->id()));
            if (!query.exec())
                return abandon(query.lastError());
        }
    }
    QList<DocumentRecord*> changed;
    for (DocumentRecord* record : std::as_const(m_live))
        if (record->m_state == DocumentRecord::State::persisted && record->m_dirty)
            changed.append(record);
    if (!changed.isEmpty()) {
        QStringList assignments;
        // Starts at 1 to leave out the id, which only selects the row; this gives 21 assignments,
        // in the order bindValues uses with idLast.
        for (int index = 1; index < documentRecordAttributeCount; ++index)
            assignments.append(QString::fromLatin1(columns[index].name) + QStringLiteral(" = ?"));
        query.prepare(
            QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(tableName, assignments.join(QStringLiteral(", "))));
        for (const DocumentRecord* record : std::as_const(changed)) {
            bindValues(query, record->values(), true);
            if (!query.exec())
                return abandon(query.lastError());
        }
    }
    if (!m_inserted.isEmpty()) {
        const QString placeholders = QStringList(documentRecordAttributeCount, QStringLiteral("?")).join(u',');
        query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tableName, columnList(), placeholders));
        for (const DocumentRecord* record : std::as_const(m_inserted)) {
            bindValues(query, record->values(), false);
            if (!query.exec())
                return abandon(query.lastError());
        }
    }
    query.finish();
    if (!database.commit())
        return abandon(database.lastError());

    // From here the file holds the changes, so the records can follow. Deleted ones leave m_live
    // first and so stay out of the last loop.
    for (DocumentRecord* record : std::as_const(m_deleted)) {
        m_live.remove(record->id());
        record->m_state = DocumentRecord::State::detached;
        record->m_context = nullptr;
    }
    m_deleted.clear();
    for (DocumentRecord* record : std::as_const(m_inserted))
        record->m_state = DocumentRecord::State::persisted;
    m_inserted.clear();
    for (DocumentRecord* record : std::as_const(m_live)) {
        if (record->m_dirty) {
            record->m_savedValues = record->m_values;
            record->m_dirty = false;
        }
    }
    return success();
}

void ModelContext::rollback()
{
    // Inserted records leave m_live first: they were never saved, and their m_savedValues hold
    // only defaults that must not be restored. Their objects stay owned but name no context any
    // more.
    for (DocumentRecord* record : std::as_const(m_inserted)) {
        m_live.remove(record->id());
        record->m_state = DocumentRecord::State::detached;
        record->m_context = nullptr;
    }
    m_inserted.clear();
    // These are still in m_live, so edits made to them before the removal are undone in the last
    // loop as well.
    for (DocumentRecord* record : std::as_const(m_deleted))
        record->m_state = DocumentRecord::State::persisted;
    m_deleted.clear();
    // restore emits signals while m_live is being walked, so a slot connected directly must not
    // insert or remove records here.
    for (DocumentRecord* record : std::as_const(m_live))
        if (record->m_dirty)
            record->restore(record->m_savedValues);
}

} // namespace lumavoce
