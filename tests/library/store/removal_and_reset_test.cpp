/*
 * Runs a store over a library in a temporary folder through removing one document, resetting all
 * reading history and reloading a book for a neural engine. Each scenario puts books and files in
 * place, gives one command, then compares the store's message, the records, the player and the
 * files on disk. The refusal cases check that a command that cannot go through leaves records and
 * files as they were. The fixture builds the expected paths itself, so a change of the folder
 * layout shows up here.
 */
#include "reading_fixture.h"

#include "playback/playback_state.h"

#include <QSignalSpy>

#include <unistd.h>

namespace lumavoce {
namespace {

class RemovalAndReset : public testing::ReadingStore {
protected:
    QString highlightsPath(const DocumentRecord& record) const
    {
        return m_root + QStringLiteral("/Highlights/") + record.id().toString(QUuid::WithoutBraces).toLower()
            + QStringLiteral(".highlights.json");
    }
    // The folder in which a document's files wait between being moved out of the library and being
    // deleted. It is named by the id, so two documents never share one.
    QString parkingPath(const DocumentRecord& record) const
    {
        return m_root + QStringLiteral("/PendingRemoval/") + record.id().toString(QUuid::WithoutBraces).toLower();
    }
    // Compares ids rather than pointers, so the answer does not depend on which record object
    // stands for the document.
    bool inLibrary(const QUuid& id) const
    {
        for (const DocumentRecord* record : m_store->documents())
            if (record->id() == id)
                return true;
        return false;
    }
};

TEST_F(RemovalAndReset, RemovingTheOpenBookClosesItAndDeletesEveryFileOfIt)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record, true);
    // Planted by hand, so that its absence after the removal proves a deletion.
    ASSERT_TRUE(writeFile(highlightsPath(*record), "[]"));
    const QString copy = managedPath(*record);
    const QString cache = cachePath(*record);
    const QUuid id = record->id();

    store().removeDocument(record);
    // Success is silent: a removal sets a message only when it fails.
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(inLibrary(id));
    EXPECT_EQ(store().activeDocument(), nullptr);
    EXPECT_FALSE(store().showsReader());
    EXPECT_FALSE(store().readerPresentation());
    EXPECT_FALSE(player().plan());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_FALSE(QFileInfo::exists(highlightsPath(*record)));
    // The folder itself has to go, not just its contents, because a leftover one makes a removal
    // of the same id refuse.
    EXPECT_FALSE(QFileInfo::exists(parkingPath(*record)));
    // No pending change means that the deletion was saved and not merely made in memory.
    EXPECT_FALSE(store().context().hasChanges());
}

TEST_F(RemovalAndReset, ABookWithoutFilesIsStillRemovedQuietly)
{
    // This record has no managed copy. Missing files count as already removed, while the
    // highlights file planted next must still be deleted.
    DocumentRecord* record = addRecord(QStringLiteral("Gone"));
    ASSERT_TRUE(writeFile(highlightsPath(*record), "[]"));
    const QUuid id = record->id();
    store().removeDocument(record);
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(inLibrary(id));
    EXPECT_FALSE(QFileInfo::exists(highlightsPath(*record)));
}

// Each row puts one obstacle in the way of an otherwise ordinary book. The books pile up in one
// store, but each has its own id and so its own paths, which keeps one row's obstacle from
// affecting the next.
TEST_F(RemovalAndReset, UnsafeFilesOrALeftoverParkingFolderRefuseBeforeAnythingMoves)
{
    // Lies outside the library root. Its bytes are compared after each row to show that no link
    // was followed to it.
    const QString target = m_dir.path() + QStringLiteral("/outside.pdf");
    ASSERT_TRUE(writeFile(target, "outside"));
    struct Row {
        const char* name;
        std::function<void(DocumentRecord&)> arrange;
    };
    const std::vector<Row> rows = {
        {"link in place of the copy",
         [&](DocumentRecord& record) {
             // The real copy has to go first, since symlink fails when the name is already taken.
             ASSERT_TRUE(QFile::remove(managedPath(record)));
             ASSERT_EQ(
                 ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(managedPath(record)).constData()),
                 0);
         }},
        {"link in place of the cache",
         [&](DocumentRecord& record) {
             // Nothing is deleted first here: a newly added book has no cache file yet, so the
             // name is free for the link.
             ASSERT_EQ(
                 ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(cachePath(record)).constData()), 0);
         }},
        {"leftover parking folder",
         [&](DocumentRecord& record) { ASSERT_TRUE(QDir().mkpath(parkingPath(record) + "/x")); }},
    };
    for (const Row& row : rows) {
        DocumentRecord* record = addPDFBook(QStringLiteral("Book"));
        row.arrange(*record);
        // Read after the obstacle is in place. In the first row this follows the link and yields
        // "outside", so the later comparison shows that the link still stands and still resolves.
        const QByteArray copy = readFile(managedPath(*record));
        // Without this, the failure text left by the previous row would satisfy the check even if
        // this removal said nothing.
        store().setMessage(std::nullopt);
        store().removeDocument(record);
        EXPECT_EQ(store().message(), AppStore::removalFailureMessage()) << row.name;
        EXPECT_TRUE(inLibrary(record->id())) << row.name;
        EXPECT_EQ(readFile(managedPath(*record)), copy) << row.name;
        EXPECT_EQ(readFile(target), QByteArray("outside")) << row.name;
    }
}

// Three resets in turn: on an empty library, with a link blocking one cache name, and with the way
// clear.
TEST_F(RemovalAndReset, ResetClosesTheBookResetsEveryRecordAndDeletesTheCaches)
{
    // An empty library resets successfully.
    store().resetReadingHistory();
    // The first 22 characters are enough to tell success from failure, because the text for a
    // refused reset begins "Reading history" instead.
    EXPECT_EQ(store().message()->left(22), QStringLiteral("Reading caches and all"));

    DocumentRecord* first = addPDFBook(QStringLiteral("First"), 4);
    DocumentRecord* second = addPDFBook(QStringLiteral("Second"));
    DocumentRecord* uncached = addRecord(QStringLiteral("Uncached"));
    // The order matters: the book opened last is the active one, so the position set on the second
    // book below belongs to a book that is not open.
    open(second);
    open(first, true);
    second->setSegmentIndex(3);
    ASSERT_TRUE(store().reading().saveLatestPosition());

    // A cache name that is a link: nothing is reset.
    const QString target = m_dir.path() + QStringLiteral("/plan.json");
    ASSERT_TRUE(writeFile(target, "{}"));
    // The link sits at the cache name of a record that has no files of its own. One bad name is
    // enough to keep all three records from being reset.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(cachePath(*uncached)).constData()), 0);
    // Makes the later check on the plan meaningful: the player has to be running before the reset
    // stops it.
    ASSERT_TRUE(player().isActive());
    store().resetReadingHistory();
    EXPECT_EQ(store().message(),
              QStringLiteral("Reading history and caches were not reset. Your documents and saved "
                             "positions are unchanged. Free some storage and try again."));
    // A refused reset still has this one effect, while positions and caches stay.
    EXPECT_EQ(store().activeDocument(), nullptr) << "the book is closed first";
    EXPECT_FALSE(player().plan());
    EXPECT_EQ(second->segmentIndex(), 3);
    EXPECT_TRUE(QFileInfo::exists(cachePath(*first)));
    EXPECT_EQ(readFile(target), QByteArray("{}"));

    // Removes the link, not the file it points to.
    ASSERT_TRUE(QFile::remove(cachePath(*uncached)));
    // Read after the refused reset, so that the increase by one belongs to the successful reset
    // alone.
    const qint64 generation = store().imports().bookkeeping().generation();
    store().resetReadingHistory();
    EXPECT_EQ(store().message(),
              QStringLiteral("Reading caches and all reading history cleared. Every file will "
                             "open as unread. Your documents and app settings are unchanged."));
    EXPECT_EQ(store().imports().bookkeeping().generation(), generation + 1);
    for (DocumentRecord* record : {first, second, uncached}) {
        EXPECT_EQ(record->segmentIndex(), 0);
        // A record that counts as unread has its last opening equal to its import time.
        EXPECT_EQ(record->lastOpened(), record->importedAt());
        EXPECT_FALSE(QFileInfo::exists(cachePath(*record)));
        // The uncached record never had a copy, so it is exempt.
        EXPECT_TRUE(QFileInfo::exists(managedPath(*record)) || record == uncached);
    }
    EXPECT_FALSE(store().context().hasChanges());
}

TEST_F(RemovalAndReset, RetryReloadsOnlyABookANeuralEngineReads)
{
    // Without the neural English voice an English book has nothing to retry.
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    EXPECT_FALSE(store().reading().activePlanHasNeuralEngine());
    // A reload switches the importing state on and off again, so a count of zero means that no
    // open task was started.
    QSignalSpy importing(m_store.get(), &AppStore::isImportingChanged);
    store().reading().retryNeuralSpeech();
    EXPECT_EQ(importing.count(), 0);

    m_record->hasEnglishEngine = true;
    reopen();
    // Fetched again after the reopening instead of reusing the earlier pointer.
    DocumentRecord* again = store().documents().first();
    open(again);
    ASSERT_TRUE(store().reading().activePlanHasNeuralEngine());

    // During an import nothing happens.
    store().setIsImporting(true);
    QSignalSpy plans(&player(), &ContinuousPlayer::planChanged);
    store().reading().retryNeuralSpeech();
    EXPECT_EQ(plans.count(), 0);
    // Has to be cleared before the loop, or the retries there would do nothing as well.
    store().setIsImporting(false);

    // Paused stays paused; playing plays again.
    for (bool playing : {false, true}) {
        // The first pass leaves the book paused, so a single toggle starts playback for the
        // second.
        if (playing)
            store().reading().togglePlayback();
        QSignalSpy busy(m_store.get(), &AppStore::isImportingChanged);
        // The page stays as it is: the same presentation is not handed to the reader again,
        // which would put it back at the top of the book.
        const auto shown = store().readerPresentation();
        QSignalSpy presentations(m_store.get(), &AppStore::readerPresentationChanged);
        store().reading().retryNeuralSpeech();
        waitForOpen();
        // One change when the reload begins and one when it ends, which is why the count is read
        // only after waiting.
        EXPECT_EQ(busy.count(), 2) << "reloaded through an open task";
        EXPECT_EQ(presentations.count(), 0);
        EXPECT_EQ(store().readerPresentation(), shown);
        EXPECT_EQ(store().activeDocument(), again);
        EXPECT_EQ(player().isActive(), playing) << playing;
        EXPECT_EQ(player().engineID(), QStringLiteral("kokoro.onnx.cpu.english"));
    }
}

} // namespace
} // namespace lumavoce
