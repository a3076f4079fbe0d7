/*
 * Checks the SQLite store of the library against real files in a temporary folder. Records go in
 * through insert and save, and a second context opened on the same folder then shows what really
 * reached the file. Damage is produced either by raw SQL on the context's own connection or by
 * writing bytes in place of the library file. Where opening must be refused, the tests also check
 * that the file's content is unchanged, and where something is set aside, that it is still
 * complete under its new name.
 */
#include "library/model/model_context.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = ModelStoreError::Kind;

// Everything but the random identifier follows from the number: 2 gives "Book 2", a size of 1002
// and an import time ending in 125 milliseconds. The odd milliseconds would reveal a store that
// rounds times to seconds.
std::unique_ptr<DocumentRecord> makeRecord(int number)
{
    const QUuid id = QUuid::createUuid();
    return std::make_unique<DocumentRecord>(id, QStringLiteral("Book %1").arg(number),
                                            id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".epub"),
                                            QDateTime::fromMSecsSinceEpoch(1700000000123 + number, Qt::UTC),
                                            1000 + number);
}

// GoogleTest builds a new fixture for each test, so each one starts in an empty folder of its own,
// which is deleted with the fixture. Contexts are locals of the test bodies and are therefore
// closed before that.
class ModelStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString folder() const { return m_dir.path(); }
    QString storePath() const { return m_dir.filePath(ModelContext::storeFileName); }

    // Returns null after recording a failure, because the fatal ASSERT macros cannot be used in a
    // function that returns a value. Callers have to assert on the pointer before using it.
    std::unique_ptr<ModelContext> open() const
    {
        auto context = ModelContext::open(folder());
        EXPECT_TRUE(context.hasValue()) << (context ? "" : qPrintable(context.error().detail));
        return context ? std::move(*context) : nullptr;
    }

    // An empty result stands for an empty file as well as for one that could not be opened.
    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes `bytes` as the library file, which opening must refuse with `kind` and leave as it was.
    void expectRefusedAndKept(const char* name, const QByteArray& bytes, Kind kind) const
    {
        QFile::remove(storePath());
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile buffers its writes, so the bytes are only certain to be on disk for the store once
        // the file is closed.
        file.close();
        auto opened = ModelContext::open(folder());
        ASSERT_FALSE(opened.hasValue()) << name;
        EXPECT_EQ(opened.error().kind, kind) << name;
        // Only these two kinds count as damage. A foreign schema or a linked file is refused too,
        // but is not expected to be reported as damage by the cases that use this helper.
        EXPECT_EQ(opened.error().isDamage(), kind == Kind::notDatabase || kind == Kind::emptyFile) << name;
        EXPECT_EQ(storeBytes(), bytes) << name;
    }

    QTemporaryDir m_dir;
};

TEST_F(ModelStore, SavedRecordsComeBackExactlyInAnotherContext)
{
    std::vector<DocumentRecordValues> saved;
    {
        // Lives in its own block so that the context is gone before the second one opens;
        // otherwise the comparison could not show that the values came from the file.
        auto context = open();
        ASSERT_TRUE(context);
        for (int number = 0; number < 3; ++number) {
            auto inserted = context->insert(makeRecord(number));
            ASSERT_TRUE(inserted.hasValue());
        }
        auto records = context->fetchAll();
        ASSERT_TRUE(records.hasValue());
        ASSERT_EQ(records->size(), 3);
        DocumentRecord* record = records->at(1);
        record->setAuthor(QStringLiteral("Ada"));
        record->setLastOpened(QDateTime::fromMSecsSinceEpoch(1712345678901, Qt::UTC));
        // SQLite has no NaN and stores it as NULL, so the value survives only if reading turns
        // that back into NaN.
        record->setSegmentOffset(std::numeric_limits<double>::quiet_NaN());
        // 1.1 has no exact binary form, so the float must come back unchanged after being stored
        // as a double.
        record->setPlaybackRate(1.1f);
        record->setVoiceID(QStringLiteral("af_heart"));
        record->setCompleted(true);
        record->setFingerprint(QString(64, u'c'), QDateTime::fromMSecsSinceEpoch(1712345600123, Qt::UTC));
        records->at(2)->setSegmentOffset(std::numeric_limits<double>::infinity());
        // The sum is 0.30000000000000004; a store that wrote fewer digits would return 0.3 and
        // fail the exact comparison.
        records->at(0)->setSegmentOffset(0.1 + 0.2);
        ASSERT_TRUE(context->save().hasValue());
        EXPECT_FALSE(context->hasChanges());
        for (const DocumentRecord* held : *records)
            saved.push_back(held->values());
    }

    auto context = open();
    ASSERT_TRUE(context);
    auto records = context->fetchAll();
    ASSERT_TRUE(records.hasValue());
    ASSERT_EQ(records->size(), 3);
    for (int index = 0; index < 3; ++index) {
        DocumentRecordValues expected = saved[index];
        DocumentRecordValues actual = records->at(index)->values();
        // NaN is unequal to itself, so it is checked separately and then replaced by 0 on both
        // sides to let the other fields be compared as a whole.
        if (std::isnan(expected.segmentOffset)) {
            EXPECT_TRUE(std::isnan(actual.segmentOffset));
            expected.segmentOffset = actual.segmentOffset = 0;
        }
        EXPECT_EQ(actual, expected) << index;
        EXPECT_EQ(actual.modelVersion, std::nullopt);
    }
    // One stored row is one record, however often it is fetched.
    auto again = context->fetchAll();
    ASSERT_TRUE(again.hasValue());
    // The lists hold pointers, so equality means that the second fetch returned the same objects
    // and not new ones with equal values.
    EXPECT_EQ(*again, *records);
}

TEST_F(ModelStore, ADuplicateIdentifierIsRefused)
{
    auto context = open();
    ASSERT_TRUE(context);
    auto first = makeRecord(1);
    const QUuid id = first->id();
    // The identifier was read out before this line because the move leaves the local pointer null.
    ASSERT_TRUE(context->insert(std::move(first)).hasValue());
    auto twin = std::make_unique<DocumentRecord>(id, QStringLiteral("Twin"), QStringLiteral("x.pdf"),
                                                 QDateTime::currentDateTimeUtc(), 1);
    auto refused = context->insert(std::move(twin));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().kind, Kind::duplicateID);
    ASSERT_TRUE(context->save().hasValue());

    // A second context that has not fetched the row yet meets the database's own refusal.
    auto other = ModelContext::open(folder());
    ASSERT_TRUE(other.hasValue());
    // This insert succeeds, as the context knows nothing of the stored row. The clash appears only
    // when saving reaches the UNIQUE column, and must then be reported as the same kind of error.
    ASSERT_TRUE((*other)
                    ->insert(std::make_unique<DocumentRecord>(id, QStringLiteral("Twin"), QStringLiteral("x.pdf"),
                                                              QDateTime::currentDateTimeUtc(), 1))
                    .hasValue());
    auto saved = (*other)->save();
    ASSERT_FALSE(saved.hasValue());
    EXPECT_EQ(saved.error().kind, Kind::duplicateID);
}

TEST_F(ModelStore, RollbackRestoresSavedValuesAndDeletedRecordsAndDropsUnsavedInserts)
{
    auto context = open();
    ASSERT_TRUE(context);
    // The context owns the records; these raw pointers stay usable through the removal and the
    // rollback, on which the checks below depend.
    DocumentRecord* kept = *context->insert(makeRecord(1));
    DocumentRecord* deleted = *context->insert(makeRecord(2));
    ASSERT_TRUE(context->save().hasValue());

    kept->setSegmentIndex(99);
    context->remove(deleted);
    DocumentRecord* unsaved = *context->insert(makeRecord(3));
    EXPECT_TRUE(context->hasChanges());
    context->rollback();

    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(kept->segmentIndex(), 0);
    // A dropped insert is detached rather than destroyed at once, so whoever still holds the
    // pointer can see that it no longer belongs to a context.
    EXPECT_EQ(unsaved->context(), nullptr);
    auto records = context->fetchAll();
    ASSERT_TRUE(records.hasValue());
    // Compares pointers: the removed record returns as the same object, not as a new one read from
    // the file.
    EXPECT_EQ(*records, (QList<DocumentRecord*>{kept, deleted}));
}

TEST_F(ModelStore, AFullDatabaseFailsTheSaveAndKeepsTheLastSavedLibrary)
{
    auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->insert(makeRecord(0)).hasValue());
    ASSERT_TRUE(context->save().hasValue());
    {
        QSqlQuery pragma(QSqlDatabase::database(context->connectionName()));
        ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA page_count")) && pragma.next());
        const int pages = pragma.value(0).toInt();
        // Capping the file at its present size makes the next page SQLite needs fail as if the
        // disk were full. The limit belongs to this connection and is not stored, so reopening
        // later is unaffected.
        ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    }
    // The authors alone take 200 times 200, or 40,000 characters, far more than the pages already
    // allocated for one record can absorb.
    for (int number = 1; number <= 200; ++number) {
        auto record = makeRecord(number);
        record->setAuthor(QString(200, QLatin1Char('a')));
        ASSERT_TRUE(context->insert(std::move(record)).hasValue());
    }
    auto saved = context->save();
    ASSERT_FALSE(saved.hasValue());
    EXPECT_EQ(saved.error().kind, Kind::storageFull);
    // A failed save keeps the pending changes, leaving the caller to try again or roll back, as is
    // done next.
    EXPECT_TRUE(context->hasChanges());
    context->rollback();
    auto records = context->fetchAll();
    ASSERT_TRUE(records.hasValue());
    EXPECT_EQ(records->size(), 1);
    // Closes the connection so that the count below comes from the file and not from records held
    // in memory.
    context.reset();

    auto reopened = open();
    ASSERT_TRUE(reopened);
    auto stored = reopened->fetchAll();
    ASSERT_TRUE(stored.hasValue());
    EXPECT_EQ(stored->size(), 1);
}

TEST_F(ModelStore, AFileThatIsNotOurLibraryIsRefusedAndLeftAsItWas)
{
    // A foreign SQLite database.
    {
        const QString name = QStringLiteral("foreign-writer");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(storePath());
            ASSERT_TRUE(database.open());
            QSqlQuery query(database);
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Notes (id TEXT, body TEXT)")));
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Notes VALUES ('a', 'b')")));
            query.finish();
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Read after the foreign connection has closed, so that the bytes are final and a later
    // difference could only come from the attempt to open.
    const QByteArray foreign = storeBytes();
    auto refused = ModelContext::open(folder());
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().kind, Kind::foreignSchema);
    EXPECT_EQ(storeBytes(), foreign);

    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
    };
    // The text has 15 characters; a length of 16 includes its terminating zero and so yields the
    // complete SQLite signature. With 4080 bytes of junk this makes 4096 bytes that look like a
    // database only at the very start.
    QByteArray damaged = QByteArray("SQLite format 3", 16) + QByteArray(4080, '\xA5');
    const Case cases[] = {
        {"text file", QByteArray("these are my notes, not a database\n"), Kind::notDatabase},
        {"damaged database", damaged, Kind::notDatabase},
    };
    for (const Case& c : cases)
        expectRefusedAndKept(c.name, c.bytes, c.kind);
}

TEST_F(ModelStore, ADamagedFileIsRefusedAndCanBeSetAsideButNeverDeleted)
{
    {
        auto context = open();
        ASSERT_TRUE(context);
        // Enough records to push the file past 8192 bytes, so that cutting it there really loses
        // content.
        for (int number = 0; number < 200; ++number)
            ASSERT_TRUE(context->insert(makeRecord(number)).hasValue());
        ASSERT_TRUE(context->save().hasValue());
    }
    const QByteArray whole = storeBytes();
    ASSERT_GT(whole.size(), 8192);

    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
    };
    // What a full disk or a copy tool leaves: nothing, or the first pages only.
    const Case cases[] = {
        {"empty file", QByteArray(), Kind::emptyFile},
        {"cut after two pages", whole.left(8192), Kind::notDatabase},
    };
    // The order of the cases matters: the last one leaves the cut file in the folder, and that is
    // the file set aside and compared below.
    for (const Case& c : cases)
        expectRefusedAndKept(c.name, c.bytes, c.kind);

    // Set aside with its journal, under a time-stamped name that never replaces an earlier one.
    QFile journal(storePath() + QStringLiteral("-journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("hot");
    journal.close();
    // A fixed time makes the name predictable, and using it again further down forces a name
    // collision.
    const QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    auto aside = ModelContext::setAside(folder(), now);
    ASSERT_TRUE(aside.hasValue());
    // The returned path is canonical, so the expected one is resolved as well in case the
    // temporary folder is reached through a link.
    EXPECT_EQ(*aside, QDir(folder()).canonicalPath() + QStringLiteral("/Library.store.damaged-20260102-030405"));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_TRUE(QFileInfo::exists(*aside + QStringLiteral("-journal")));
    QFile kept(*aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), whole.left(8192));

    {
        // With the damaged file out of the way, opening creates a new, empty library under the
        // usual name.
        auto fresh = open();
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->fetchAll()->isEmpty());
    }
    // Empties the new library to have something to set aside a second time. The same second yields
    // the same name, so the copy gets "-2" instead of replacing the first.
    QFile::resize(storePath(), 0);
    auto second = ModelContext::setAside(folder(), now);
    ASSERT_TRUE(second.hasValue());
    EXPECT_EQ(*second, *aside + QStringLiteral("-2"));
    EXPECT_FALSE(ModelContext::setAside(folder(), now).hasValue()); // nothing left to set aside
}

// A process stopped while it created the very first library leaves an empty file and the journal
// of its first transaction, which records that the file held no page: that is a new library, not
// a damaged one. An empty file without such a journal lost its content.
TEST_F(ModelStore, AnEmptyFileIsANewLibraryOnlyWhenItsJournalSaysItHeldNothing)
{
    // Builds a journal header whose numbers are big-endian whatever the host's byte order. The
    // cases vary only the page count at offset 16 and whether the leading eight bytes are the
    // expected ones.
    const auto journalHeader = [](quint32 initialPages, bool validMagic) {
        QByteArray header(512, '\0');
        const unsigned char magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
        for (int i = 0; i < 8; ++i)
            header[i] = char(validMagic ? magic[i] : 0x42);
        qToBigEndian(quint32(0x1234), header.data() + 12);
        qToBigEndian(initialPages, header.data() + 16);
        qToBigEndian(quint32(512), header.data() + 20);
        qToBigEndian(quint32(4096), header.data() + 24);
        return header;
    };
    const struct {
        const char* what;
        // Optional, because a missing journal and an empty one mean opposite things: without a
        // journal the empty file is refused, with an empty journal it is a new library.
        std::optional<QByteArray> journal;
        bool isNew;
    } cases[] = {
        {"no journal", std::nullopt, false},
        {"journal not yet written", QByteArray(), true},
        {"journal of an empty file", journalHeader(0, true), true},
        {"journal of a file that held pages", journalHeader(3, true), false},
        {"something else beside it", journalHeader(0, false), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Clears the journal of the previous case, which would otherwise decide the outcome of a
        // case that has none.
        QFile::remove(storePath() + QStringLiteral("-journal"));
        if (each.journal) {
            QFile journal(storePath() + QStringLiteral("-journal"));
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write(*each.journal);
        }
        if (!each.isNew) {
            expectRefusedAndKept(each.what, QByteArray(), Kind::emptyFile);
            continue;
        }
        QFile::remove(storePath());
        // The temporary QFile creates the file and closes it again at the end of the statement,
        // leaving zero bytes.
        ASSERT_TRUE(QFile(storePath()).open(QIODevice::WriteOnly));
        auto context = open();
        ASSERT_TRUE(context);
        EXPECT_TRUE(context->fetchAll()->isEmpty());
        // Opening is not enough: the leftover journal must not prevent the new library from being
        // written either.
        ASSERT_TRUE(context->insert(makeRecord(1)).hasValue());
        EXPECT_TRUE(context->save().hasValue());
        // The connection has to be closed before its file is deleted for the next case.
        context.reset();
        QFile::remove(storePath());
    }
}

TEST_F(ModelStore, AnUnreadableRowHidesItsBookAlone)
{
    {
        auto context = open();
        ASSERT_TRUE(context);
        for (int number = 0; number < 3; ++number)
            ASSERT_TRUE(context->insert(makeRecord(number)).hasValue());
        ASSERT_TRUE(context->save().hasValue());
        QSqlQuery damage(QSqlDatabase::database(context->connectionName()));
        // A new table numbers its rows from 1 in insertion order, so rows 2 and 3 are the books
        // numbered 1 and 2, and "Book 0" remains readable. One identifier is malformed and the
        // other empty, to cover both forms.
        ASSERT_TRUE(damage.exec(QStringLiteral("UPDATE DocumentRecord SET id = 'not-a-uuid' WHERE rowid = 2")));
        ASSERT_TRUE(damage.exec(QStringLiteral("UPDATE DocumentRecord SET id = '' WHERE rowid = 3")));
    }
    auto context = open();
    ASSERT_TRUE(context);
    auto records = context->fetchAll();
    ASSERT_TRUE(records.hasValue());
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->at(0)->displayName(), QStringLiteral("Book 0"));
    ASSERT_EQ(context->unreadableRows().size(), 2);
    EXPECT_EQ(context->unreadableRows().at(0), QStringLiteral("not-a-uuid"));
    // The readable book stays usable; the hidden rows stay stored.
    records->at(0)->setCompleted(true);
    // Saving writes the readable record without dropping the rows that could not be read, which is
    // why the count is still 3.
    ASSERT_TRUE(context->save().hasValue());
    QSqlQuery count(QSqlDatabase::database(context->connectionName()));
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM DocumentRecord")) && count.next());
    EXPECT_EQ(count.value(0).toInt(), 3);
    // An unfinished SELECT would remain active on the very connection that is about to copy and
    // delete rows.
    count.finish();

    // Set aside: kept whole in a copy first, then taken out of the library; twice never replaces.
    const QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    auto kept = context->setAsideUnreadableRows(now);
    ASSERT_TRUE(kept.hasValue()) << qPrintable(kept.error().detail);
    EXPECT_EQ(*kept, folder() + QStringLiteral("/Library.store.unreadable-20260102-030405"));
    EXPECT_TRUE(context->unreadableRows().isEmpty());
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM DocumentRecord")) && count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
    count.finish();
    // With nothing left to set aside this succeeds with an empty path, unlike setting aside the
    // whole file, which fails when there is none.
    EXPECT_EQ(*context->setAsideUnreadableRows(now), QString());
    {
        auto copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept rows"));
        copy.setDatabaseName(*kept);
        ASSERT_TRUE(copy.open());
        QSqlQuery rows(copy);
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT COUNT(*) FROM DocumentRecord")) && rows.next());
        // The copy holds the entire table, the readable book included, and not just the two rows
        // that were taken out.
        EXPECT_EQ(rows.value(0).toInt(), 3);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kept rows"));
    ASSERT_TRUE(context->fetchAll().hasValue());
    QSqlQuery again(QSqlDatabase::database(context->connectionName()));
    // Breaks the one remaining row behind the context's back. The fetch that follows lets the
    // context discover it before it is asked to set rows aside again.
    ASSERT_TRUE(again.exec(QStringLiteral("UPDATE DocumentRecord SET id = 'x' WHERE rowid = 1")));
    again.finish();
    ASSERT_TRUE(context->fetchAll().hasValue());
    auto second = context->setAsideUnreadableRows(now);
    ASSERT_TRUE(second.hasValue());
    // The same time again leads to the same name, so a number is appended and the first copy stays
    // as it is.
    EXPECT_EQ(*second, *kept + QStringLiteral("-2"));
}

// A table that lacks the two fingerprint columns is accepted and extended on opening, not refused
// as a foreign schema. Existing rows keep their values and report no fingerprint until one is set.
TEST_F(ModelStore, ALibraryWithoutFingerprintsOpensAndGainsTheirColumns)
{
    const QString name = QStringLiteral("older-writer");
    const QUuid id = QUuid::createUuid();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(storePath());
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(QStringLiteral(
            "CREATE TABLE DocumentRecord (id TEXT NOT NULL UNIQUE, displayName TEXT NOT NULL, author TEXT, filePath "
            "TEXT NOT NULL, importedAt INTEGER NOT NULL, fileSizeBytes INTEGER NOT NULL, lastOpened INTEGER NOT NULL, "
            "extractionVersion INTEGER NOT NULL, planVersion INTEGER NOT NULL DEFAULT 0, segmentIndex INTEGER NOT "
            "NULL, segmentOffset REAL, sourcePage INTEGER NOT NULL, sourceLocation INTEGER NOT NULL, playbackRate "
            "REAL, voiceID TEXT, engineID TEXT NOT NULL, modelVersion TEXT, completed INTEGER NOT NULL DEFAULT 0, "
            "hasResolvedReadingStart INTEGER NOT NULL DEFAULT 0, readingStartPolicyVersion INTEGER NOT NULL DEFAULT "
            "0)")));
        // The values are matched to the columns by position: the tenth, 4, is the segment index
        // checked below. The identifier is in capitals, which makes no difference once it is
        // parsed into a QUuid.
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO DocumentRecord VALUES ('%1', 'Old', NULL, 'old.pdf', 1, "
                                              "10, 2, 6, 13, 4, 0.5, 0, 0, 1.0, NULL, 'apple.system', NULL, 0, 0, 0)")
                                   .arg(id.toString(QUuid::WithoutBraces).toUpper())));
        query.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);

    auto context = open();
    ASSERT_TRUE(context);
    auto records = context->fetchAll();
    ASSERT_TRUE(records.hasValue());
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->at(0)->id(), id);
    EXPECT_EQ(records->at(0)->segmentIndex(), 4);
    EXPECT_EQ(records->at(0)->sha256(), std::nullopt);
    EXPECT_EQ(records->at(0)->fileModifiedAt(), std::nullopt);
    records->at(0)->setFingerprint(QString(64, u'a'), QDateTime::fromMSecsSinceEpoch(5, Qt::UTC));
    ASSERT_TRUE(context->save().hasValue());
    // Reopening shows that the fingerprint was written to the added columns and not merely kept in
    // the record.
    context.reset();
    auto reopened = open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened->fetchAll()).at(0)->sha256(), QString(64, u'a'));
}

TEST_F(ModelStore, ALinkedOrNonRegularStoreIsRefused)
{
    // Holds a valid library that would open normally, so a refusal below can only be due to the
    // way the file is reached.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    {
        auto context = ModelContext::open(elsewhere.path());
        ASSERT_TRUE(context.hasValue());
        ASSERT_TRUE((*context)->insert(makeRecord(1)).hasValue());
        ASSERT_TRUE((*context)->save().hasValue());
    }
    const QString target = elsewhere.filePath(ModelContext::storeFileName);
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Taken once the context has closed, as the reference for the final check that none of the
    // refused attempts wrote through a link.
    const QByteArray bytes = original.readAll();

    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(storePath()).constData()), 0);
    auto linked = ModelContext::open(folder());
    ASSERT_FALSE(linked.hasValue());
    EXPECT_EQ(linked.error().kind, Kind::linkedFile);

    ASSERT_TRUE(QFile::remove(storePath()));
    // A hard link is itself a regular file, so a check for symbolic links does not notice it; its
    // link count gives it away. Hard links require both folders to be on one file system, which
    // holds for two temporary folders with the same parent.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(storePath()).constData()), 0);
    auto hardLinked = ModelContext::open(folder());
    ASSERT_FALSE(hardLinked.hasValue());
    EXPECT_EQ(hardLinked.error().kind, Kind::linkedFile);

    // Removes only this name; the library in the other folder keeps its own and its content.
    ASSERT_TRUE(QFile::remove(storePath()));
    // A folder under the library's name must be reported as a different kind of error from a link.
    ASSERT_TRUE(QDir(folder()).mkdir(ModelContext::storeFileName));
    auto folderInstead = ModelContext::open(folder());
    ASSERT_FALSE(folderInstead.hasValue());
    EXPECT_EQ(folderInstead.error().kind, Kind::notRegularFile);

    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

} // namespace
} // namespace lumavoce
