// What the store does with what stopped processes and damaged files left behind: imports that
// never finished, copies of an import that stopped half-way, a damaged library file.

#include "import_store_fixture.h"

#include "foundation/digest.h"
#include "foundation/safe_file.h"
#include "planning/model/reading_plan_cache.h"
#include "reader/highlights/reader_highlight_store.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace lumavoce {
namespace {

using testing::ImportStore;

// Compared in full in two places: after "failed: " in the entry's state, and as the error in the
// import results.
const QString unfinishedText =
    QStringLiteral("This import stopped twice before it could finish, so Lumavoce will not start it again by itself. "
                   "Retry to import it again; the original file is unchanged.");

// Helpers to plant what a stopped import leaves behind. They build the same paths as the store, so
// a change to its file naming has to be made here too.
class LibraryRecovery : public ImportStore {
protected:
    // Where the import of this entry puts its copy: the id in lower case with the entry's
    // extension. A file written here beforehand stands for a leftover.
    QString managedPath(const IncomingDocumentInbox::Entry& entry) const
    {
        return dataRoot() + QStringLiteral("/Documents/") + entry.id.toString(QUuid::WithoutBraces).toLower() + u'.'
            + entry.fileExtension;
    }
    // The bytes as staged. Planted at the managed path, they make a leftover that matches the
    // entry exactly.
    QByteArray inboxCopy(const IncomingDocumentInbox::Entry& entry) const
    {
        QFile file(inboxRoot() + u'/' + inbox::entryName(entry.id) + QStringLiteral("/document.")
                   + entry.fileExtension);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Creates the parent folder first, because Documents need not exist before the first import.
    static void write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(LibraryRecovery, AnImportThatTwoLaunchesNeverFinishedWaitsAsFailedUntilARetry)
{
    const IncomingDocumentInbox::Entry once = stageEntry(pickedPDF(QStringLiteral("Once.pdf")));
    const IncomingDocumentInbox::Entry twice = stageEntry(pickedPDF(QStringLiteral("Twice.pdf")));
    // Two launches began importing "Twice" and stopped; one began "Once".
    ASSERT_TRUE(inbox::recordImportAttempt(inboxRoot(), once.id));
    // Two recorded attempts are enough to hold an entry back, while one still lets it start.
    // "Once" is there to show that side of the limit.
    ASSERT_TRUE(inbox::recordImportAttempt(inboxRoot(), twice.id));
    ASSERT_TRUE(inbox::recordImportAttempt(inboxRoot(), twice.id));

    store().imports().processPendingImports();
    // Checked before the event loop runs: the scan itself queues the one entry and marks the other
    // as failed, and the queue would be empty again after waitIdle().
    EXPECT_EQ(store().imports().bookkeeping().queuedIDs(), QSet<QUuid>{once.id});
    EXPECT_EQ(entryState(twice.id), QStringLiteral("failed: ") + unfinishedText);
    ASSERT_EQ(store().importResults().size(), 1);
    EXPECT_EQ(store().importResults().first().filename, QStringLiteral("Twice.pdf"));
    EXPECT_EQ(store().importResults().first().error, std::optional<QString>(unfinishedText));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 1);

    // A scan later in the same session does not begin it either; a retry does, afresh.
    store().imports().processPendingImports();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 1);
    // A retry asked for by the user starts the entry in spite of its two recorded attempts. Its
    // inbox state is gone once the book is in the library.
    store().imports().retryPendingImports();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 2);
    EXPECT_EQ(entryState(twice.id), QStringLiteral("none"));
}

TEST_F(LibraryRecovery, ACopyLeftByAStoppedImportOfTheSameEntryIsReplacedAndAForeignFileIsKept)
{
    const IncomingDocumentInbox::Entry entry = stageEntry(pickedPDF(QStringLiteral("Stopped.pdf")));
    // The stopped import had copied the entry and written a plan, but saved no record.
    write(managedPath(entry), inboxCopy(entry));
    // Stands for a plan that was left behind. It must not be taken over: the decoding further down
    // expects a full plan under the same name.
    write(dataRoot() + u'/' + readingPlanCacheFileName(entry.id), "{}");

    store().imports().processPendingImports();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 1);
    const DocumentRecord* record = store().documents().first();
    // The record takes the id of its inbox entry. That ties a leftover copy to its import, since
    // the copy is named by the same id.
    EXPECT_EQ(record->id(), entry.id);
    EXPECT_EQ(record->sha256(), std::optional<QString>(entry.sha256));
    EXPECT_TRUE(record->fileModifiedAt().has_value());
    EXPECT_EQ(entryState(entry.id), QStringLiteral("none"));
    // Reads at most 1 << 24 bytes, which is 16 MiB.
    auto plan = decodeReadingPlan(
        readFile(dataRoot() + u'/' + readingPlanCacheFileName(entry.id), {.maxBytes = 1 << 24})->bytes);
    EXPECT_TRUE(plan.hasValue());

    // Other bytes under the entry's name are not this import's: kept, and the import fails.
    const IncomingDocumentInbox::Entry other = stageEntry(pickedPDF(QStringLiteral("Other.pdf")));
    // The name fits the entry but the content does not. Going by the name alone, the import would
    // overwrite a file that it did not write.
    write(managedPath(other), ImportStore::pdfBytes(QStringLiteral("Someone else")));
    store().imports().processPendingImports();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 1);
    EXPECT_TRUE(entryState(other.id).startsWith(QStringLiteral("failed: ")));
    QFile kept(managedPath(other));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), ImportStore::pdfBytes(QStringLiteral("Someone else")));
}

TEST_F(LibraryRecovery, ADamagedLibraryFileIsSetAsideAndNamedAndTheStoreOpens)
{
    store().imports().importFiles({pickedPDF(QStringLiteral("Kept.pdf"))});
    ASSERT_TRUE(waitIdle());
    const QString root = dataRoot();
    // The store has to let go of its library file before the test cuts it to nothing.
    m_store.reset();
    const QString storeFile = root + QStringLiteral("/Library.store");
    ASSERT_TRUE(QFile::resize(storeFile, 0));

    m_store = openStore();
    ASSERT_TRUE(m_store);
    // Only the start of the name is fixed, so the file is looked up by pattern, hidden files
    // included.
    const QStringList kept =
        QDir(root).entryList({QStringLiteral("Library.store.damaged-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(store().message());
    EXPECT_TRUE(store().message()->contains(storeFile)) << qPrintable(*store().message());
    EXPECT_TRUE(store().message()->contains(root + u'/' + kept.first()));
    EXPECT_TRUE(store().message()->contains(QStringLiteral("damaged (not full)")));
    // Still empty, so this is the damaged file itself under a new name and not a copy of the fresh
    // library.
    EXPECT_EQ(QFileInfo(root + u'/' + kept.first()).size(), 0);
}

TEST_F(LibraryRecovery, AfterCachesWereClearedADamagedLibraryFileGivesBackEveryBookWithItsHighlights)
{
    m_record->realMaintenance = true;
    store().imports().importFiles({pickedPDF(QStringLiteral("Harbour Notes.pdf")),
                                   picked(QStringLiteral("idpf_moby-dick.epub"), ImportStore::epubBytes())});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 2);
    QHash<QUuid, QString> names;
    QHash<QUuid, std::optional<QString>> digests;
    for (const DocumentRecord* record : store().documents()) {
        names.insert(record->id(), record->displayName());
        digests.insert(record->id(), record->sha256());
    }
    // QHash::key() gives a null id when no book has this name, hence the check that follows. The
    // display name is the file name without its extension.
    const QUuid marked = names.key(QStringLiteral("Harbour Notes"));
    ASSERT_FALSE(marked.isNull());
    const QString root = dataRoot();
    // Opened on the folder beside the store and not through it, so the same object can still read
    // the highlights after each restart.
    ReaderHighlightStore highlights(QUrl::fromLocalFile(root + QStringLiteral("/Highlights")));
    {
        auto folder = SafeDirectory::openRoot(root);
        ASSERT_TRUE(folder);
        auto plan = readReadingPlanCache(*folder, marked);
        ASSERT_TRUE(plan);
        // The highlight needs a page of the plan, so it has to be added before the caches are
        // cleared and the plans are gone.
        ASSERT_TRUE(highlights.add(marked, plan->sourcePages.first(), SourceRange{0, 5}));
    }

    // Clearing the caches removes every plan; then the library file loses its content.
    store().resetReadingHistory();
    // Makes sure that no plan is left, so the names and digests found later cannot have come from
    // one.
    for (const QUuid& id : names.keys())
        ASSERT_FALSE(hasPlanFile(id));
    m_store.reset();
    ASSERT_TRUE(QFile::resize(root + QStringLiteral("/Library.store"), 0));

    // Every book is back under its import's name and with its digest (so that its copy is
    // proven before it is planned again), with its highlights; nothing was secured away.
    for (int start = 0; start < 2; ++start) {
        // The first start rebuilds the library from what is on disk, and the second opens the
        // rebuilt file. Both must show the same books, with none lost or listed twice.
        m_store = openStore();
        ASSERT_TRUE(m_store);
        QHash<QUuid, QString> back;
        QHash<QUuid, std::optional<QString>> backDigests;
        for (const DocumentRecord* record : store().documents()) {
            back.insert(record->id(), record->displayName());
            backDigests.insert(record->id(), record->sha256());
        }
        EXPECT_EQ(back, names) << start;
        EXPECT_EQ(backDigests, digests) << start;
        for (const std::optional<QString>& digest : std::as_const(backDigests))
            EXPECT_TRUE(digest) << start;
        auto kept = highlights.load(marked);
        ASSERT_TRUE(kept) << start;
        EXPECT_EQ(kept->size(), 1) << start;
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/InterruptedImports"))) << start;
        // Only the first start has something to restore, so only there is a message required.
        if (start == 0) {
            ASSERT_TRUE(store().message());
            EXPECT_TRUE(store().message()->contains(QStringLiteral("2 books were restored to the library")))
                << qPrintable(*store().message());
        }
        m_store.reset();
    }
    m_store = openStore();
}

TEST_F(LibraryRecovery, AnUnreadableRowIsKeptInACopyOfTheFileAndItsBookComesBackFromItsCopy)
{
    m_record->realMaintenance = true;
    store().imports().importFiles(
        {pickedPDF(QStringLiteral("Harbour.pdf")), pickedPDF(QStringLiteral("Lighthouse.pdf"))});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 2);
    const QString root = dataRoot();
    // Copied out while the store is open, because its records cannot be used once it is closed.
    const QUuid hidden = store().documents().first()->id();
    const QString name = store().documents().first()->displayName();
    m_store.reset();
    {
        auto context = ModelContext::open(root);
        ASSERT_TRUE(context);
        // Borrows the connection the context has just opened, so the row is changed through the
        // same database.
        QSqlQuery damage(QSqlDatabase::database((*context)->connectionName()));
        ASSERT_TRUE(damage.prepare(QStringLiteral("UPDATE DocumentRecord SET id = 'not-a-uuid' WHERE id = ?")));
        // The table keeps ids as upper-case text without braces, unlike the lower-case file names.
        // SQLite compares text by case, so another spelling would match no row; the count of
        // affected rows below catches that.
        damage.addBindValue(hidden.toString(QUuid::WithoutBraces).toUpper());
        ASSERT_TRUE(damage.exec());
        ASSERT_EQ(damage.numRowsAffected(), 1);
    }

    m_store = openStore();
    ASSERT_TRUE(m_store);
    ASSERT_EQ(store().documents().size(), 2);
    const auto back = std::find_if(store().documents().cbegin(), store().documents().cend(),
                                   [&](const DocumentRecord* record) { return record->id() == hidden; });
    ASSERT_NE(back, store().documents().cend());
    EXPECT_EQ((*back)->displayName(), name);
    const QStringList copies =
        QDir(root).entryList({QStringLiteral("Library.store.unreadable-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(copies.size(), 1);
    ASSERT_TRUE(store().message());
    EXPECT_TRUE(store().message()->contains(root + u'/' + copies.first())) << qPrintable(*store().message());
    {
        // The copy keeps the row as it was.
        auto kept = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept copy"));
        kept.setDatabaseName(root + u'/' + copies.first());
        ASSERT_TRUE(kept.open());
        QSqlQuery rows(kept);
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT COUNT(*) FROM DocumentRecord WHERE id = 'not-a-uuid'")));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 1);
    }
    // Qt wants a connection to be out of use before it is removed. The block above ends the query
    // and the database object first.
    QSqlDatabase::removeDatabase(QStringLiteral("kept copy"));

    // The next start finds nothing left to set aside.
    m_store.reset();
    m_store = openStore();
    EXPECT_EQ(store().documents().size(), 2);
    // No message this time: the bad row is gone from the library file itself and not merely passed
    // over when it is read.
    EXPECT_EQ(store().message(), std::nullopt);
}

TEST_F(LibraryRecovery, AStoreThatCannotBeUsedNamesItsFileAndItsCause)
{
    const QString root = dataRoot();
    m_store.reset();
    const QString storeFile = root + QStringLiteral("/Library.store");
    ASSERT_TRUE(QFile::remove(storeFile));
    // A folder under the library's name cannot be opened as a database, nor set aside like a
    // damaged file.
    ASSERT_TRUE(QDir().mkdir(storeFile));
    AppStoreOptions options;
    options.root = root;
    // Opens the store directly, because the test needs the error that comes back.
    auto refused = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(options));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().step, 13);
    EXPECT_EQ(refused.error().message(),
              QStringLiteral("Lumavoce could not open its library file \"") + storeFile
                  + QStringLiteral("\": something other than a file stands in its place. Your documents have not "
                                   "been deleted."));
    EXPECT_TRUE(QFileInfo(storeFile).isDir());
    // rmdir() only removes an empty folder, so this also shows that the refused start left nothing
    // inside it.
    ASSERT_TRUE(QDir().rmdir(storeFile));
    m_store = openStore();
}

} // namespace
} // namespace lumavoce
