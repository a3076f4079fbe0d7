/*
 * Makes single steps of a removal or a reset fail and checks what is left in memory, in the
 * database file and on disk. Two switches cause the failures: a replaced unlink call for files and
 * a temporary database trigger for record deletions. A removal moves the files to a parking
 * folder, saves the record's deletion and then deletes the parked files. A failure in the save
 * therefore brings everything back, while a later one leaves work for the next start-up.
 */
#include "reading_fixture.h"

#include "foundation/file_operations.h"
#include "library/maintenance/start_up_maintenance.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace lumavoce {
namespace {

// The system's calls, except the unlinks that `fails` picks (by name and flags).
class FailingUnlinks final : public FileOperations {
public:
    // Empty by default, which lets every unlink through. Tests assign it after the store is open,
    // and it applies from the next unlink on.
    std::function<bool(const QByteArray& name, int flags)> fails;

    int unlink(int folderFd, const char* name, int flags) const override
    {
        // The emptiness test comes first because calling an empty std::function throws.
        if (fails && fails(QByteArray(name), flags)) {
            // Fails the way the system call does, with -1 and errno. EIO is a real error, unlike
            // ENOENT, which would only say that the file is already gone.
            errno = EIO;
            return -1;
        }
        return FileOperations::unlink(folderFd, name, flags);
    }
};

// Spelled out instead of taken from the store, so that a change of the wording is noticed.
const QString removalFailure =
    QStringLiteral("The local copy could not be removed. Your original file is unchanged. Try again.");

class RemovalFailures : public testing::ReadingStore {
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, so that what is built there already uses these
        // operations.
        m_record->fileOperations = m_operations;
        ReadingStore::SetUp();
    }

    QString parkingPath(const QUuid& id) const
    {
        return m_root + QStringLiteral("/PendingRemoval/") + id.toString(QUuid::WithoutBraces).toLower();
    }
    bool inLibrary(const QUuid& id) const
    {
        return std::any_of(m_store->documents().cbegin(), m_store->documents().cend(),
                           [&](const DocumentRecord* record) { return record->id() == id; });
    }
    // The stored record read afresh from disk; none when the file does not hold it.
    std::optional<qint64> storedSegmentIndex(const QUuid& id) const
    {
        // A second context on the same root sees only what has been saved, not changes pending in
        // the store's own context.
        auto context = ModelContext::open(m_root);
        EXPECT_TRUE(context.hasValue());
        auto records = (*context)->fetchAll();
        for (const DocumentRecord* record : *records)
            if (record->id() == id)
                return record->segmentIndex();
        return std::nullopt;
    }
    // Every deletion of a record fails inside the save (a temporary trigger leaves the file alone).
    void refuseDeletes(bool refuse)
    {
        // A temporary trigger exists only for the connection that created it, so this has to run
        // on the store's own connection. Dropping it fails if it was not created before, so calls
        // must alternate between true and false, starting with true.
        QSqlQuery query(QSqlDatabase::database(m_store->context().connectionName()));
        ASSERT_TRUE(query.exec(refuse ? QStringLiteral("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON "
                                                       "DocumentRecord BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                      : QStringLiteral("DROP TRIGGER temp.refuse_delete")));
    }

    // Shared with the service record, so a test can change the failure rule while the store is in
    // use.
    std::shared_ptr<FailingUnlinks> m_operations = std::make_shared<FailingUnlinks>();
};

TEST_F(RemovalFailures, AFailingSaveBringsTheRecordAndBothFilesBackAndKeepsOtherChanges)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    // Recognisable contents, so that the cache brought back can be compared byte for byte.
    ASSERT_TRUE(writeFile(cachePath(*record), "{\"plan\":1}"));
    const QByteArray copyBytes = readFile(managedPath(*record));
    const QUuid id = record->id();
    // A position not saved yet: a rollback must not take it away.
    other->setSegmentIndex(7);

    refuseDeletes(true);
    store().removeDocument(record);

    EXPECT_EQ(store().message(), removalFailure);
    ASSERT_TRUE(inLibrary(id));
    // Zero is the untouched position. Had the deletion reached the file, the result would be empty
    // and the comparison would fail.
    EXPECT_EQ(storedSegmentIndex(id), 0);
    EXPECT_EQ(readFile(managedPath(*record)), copyBytes);
    EXPECT_EQ(readFile(cachePath(*record)), QByteArray("{\"plan\":1}"));
    EXPECT_EQ(other->segmentIndex(), 7);
    // The unsaved position has to be on disk too: the failed deletion does not hold back the other
    // book's change.
    EXPECT_EQ(storedSegmentIndex(other->id()), 7);
    // The emptied parking folder does not stand in the way of trying again.
    EXPECT_FALSE(QFileInfo::exists(parkingPath(id)));

    refuseDeletes(false);
    store().setMessage(std::nullopt);
    store().removeDocument(record);
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(inLibrary(id));
    // Tests for the record, not for its value: a stored position of 0 would still be a filled
    // optional.
    EXPECT_FALSE(storedSegmentIndex(id));
    EXPECT_FALSE(QFileInfo::exists(managedPath(*record)));
}

TEST_F(RemovalFailures, AFailingParkingRemovalIsFinishedByTheNextStartUp)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    ASSERT_TRUE(writeFile(cachePath(*record), "{}"));
    const QUuid id = record->id();
    // Refuses only the parked copy, which carries this fixed name in the parking folder.
    m_operations->fails = [](const QByteArray& name, int) { return name == "document.pdf"; };

    store().removeDocument(record);

    EXPECT_EQ(store().message(), removalFailure);
    // The message is the same as for a failed save, but the outcome is the opposite: the deletion
    // was already saved, so the record does not come back.
    EXPECT_FALSE(inLibrary(id));
    EXPECT_FALSE(storedSegmentIndex(id));
    EXPECT_TRUE(QFileInfo::exists(parkingPath(id) + QStringLiteral("/document.pdf")));
    EXPECT_FALSE(QFileInfo::exists(managedPath(*record)));

    // What the next start-up runs: the record is gone, so the parked files are deleted.
    ASSERT_TRUE(finishPendingRemovals(m_root, {}).hasValue());
    // The failure rule is still set, but the start-up call was not given these operations, so its
    // deletion succeeds.
    EXPECT_FALSE(QFileInfo::exists(parkingPath(id)));
}

TEST_F(RemovalFailures, ACacheThatCannotBeDeletedGivesThePartialResetText)
{
    DocumentRecord* kept = addPDFBook(QStringLiteral("Kept"));
    DocumentRecord* deleted = addPDFBook(QStringLiteral("Deleted"));
    ASSERT_TRUE(writeFile(cachePath(*kept), "{}"));
    ASSERT_TRUE(writeFile(cachePath(*deleted), "{}"));
    kept->setSegmentIndex(4);
    deleted->setSegmentIndex(5);
    const QByteArray keptName = QFileInfo(cachePath(*kept)).fileName().toUtf8();
    // Only one of the two caches is refused. The other must still be deleted, so one failure may
    // not end the clean-up early.
    m_operations->fails = [&](const QByteArray& name, int) { return name == keptName; };

    store().resetReadingHistory();

    EXPECT_EQ(store().message(),
              QStringLiteral("All reading history was reset, but some reading caches could not be removed. Your "
                             "documents and app settings are unchanged. Try clearing again."));
    EXPECT_TRUE(QFileInfo::exists(cachePath(*kept)));
    EXPECT_FALSE(QFileInfo::exists(cachePath(*deleted)));
    // Both positions are back at 0 on disk, even for the book whose cache remains: history is
    // reset regardless of the cache deletion.
    EXPECT_EQ(storedSegmentIndex(kept->id()), 0);
    EXPECT_EQ(storedSegmentIndex(deleted->id()), 0);
}

} // namespace
} // namespace lumavoce
