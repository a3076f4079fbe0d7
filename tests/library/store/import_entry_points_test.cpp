/*
 * Drives the ways files come into the library: picked files, a scan of the inbox, a retry, and the
 * removal of failed copies. Picked files are first staged as inbox entries and then imported in
 * batches that run one after another. Tests watch the logged import steps, the entries left in the
 * inbox, and the results and message the store shows. They use a hook before each step to act in
 * the middle of a batch, and replaced file operations to make the disk fail. Final states are read
 * only after waitIdle().
 */
#include "import_store_fixture.h"

#include "foundation/file_operations.h"

#include <QSignalSpy>

#include <atomic>

namespace lumavoce {
namespace {

using testing::ImportStore;

// Adds a gate in front of staging, so that a test can act while picked files are still on their
// way into the inbox.
class ImportEntryPoints : public ImportStore {
protected:
    // Opens the store again with a staging observer that holds every staging task until
    // `released` is set.
    void holdStaging()
    {
        AppStoreOptions options;
        // Waits by suspending in short sleeps, so the caller goes on while staging is held. The
        // token is a fresh one that nobody cancels, which leaves the flag as the only way out.
        options.importStagingObserver = [this]() -> QCoro::Task<void> {
            while (!released) {
                auto pause = sleepFor(std::chrono::milliseconds(5), CancellationToken());
                co_await std::move(pause);
            }
        };
        // This replaces the fixture's store, so call holdStaging() first in a test, before setting
        // anything on store() or keeping references into it.
        m_store = openStore(std::move(options));
        ASSERT_TRUE(m_store);
    }

    // A held staging task notices the change at its next poll, about 5 ms later, and not at the
    // moment of setting.
    bool released = false;
};

// Fails every unlink after the first `allowed` ones.
class FailingUnlinks final : public FileOperations {
public:
    // With 3 allowed, the counter reads 0, 1 and 2 for the calls that go through to the real
    // unlink, and 3 for the first one that fails.
    explicit FailingUnlinks(int allowed)
        : m_allowed(allowed)
    {
    }
    int unlink(int folderFd, const char* name, int flags) const override
    {
        if (m_count++ >= m_allowed) {
            // The override keeps the convention of the system call, -1 with the reason in errno,
            // so callers take their ordinary error path.
            errno = EIO;
            return -1;
        }
        return FileOperations::unlink(folderFd, name, flags);
    }

private:
    int m_allowed;
    // Mutable because unlink() is const in the interface, and atomic so that the count holds if
    // calls come from different threads.
    mutable std::atomic<int> m_count{0};
};

// Fails every rename and every write: an entry can be neither moved nor rewritten.
class FailingChanges final : public FileOperations {
public:
    // Only renaming and writing fail; the other operations are inherited, so entries can still be
    // found and read.
    int rename(int, const char*, int, const char*, unsigned) const override
    {
        errno = EIO;
        return -1;
    }
    ssize_t write(int, const void*, std::size_t) const override
    {
        errno = EIO;
        return -1;
    }
};

// Puts a chosen set of file operations under the inbox. It shares ownership of them, and the
// reference from operations() is good for as long as this object keeps them; the pointer must not
// be null.
class InboxFilesWith final : public InboxFiles {
public:
    explicit InboxFilesWith(std::shared_ptr<FileOperations> operations)
        : m_operations(std::move(operations))
    {
    }
    const FileOperations& operations() const override { return *m_operations; }

private:
    std::shared_ptr<FileOperations> m_operations;
};

const QString tooMany = QStringLiteral("Add up to 20 files at a time. No files from this selection were imported.");

TEST_F(ImportEntryPoints, SelectionsOverTwentyFilesAreRefusedWholeAndEmptyOnesChangeNothing)
{
    // Serves as a marker: while it stays in the results, the calls under test have not touched
    // them.
    const DocumentImportResult earlier{QUuid::createUuid(), QStringLiteral("Earlier.pdf"), std::nullopt,
                                       QStringLiteral("x")};
    store().imports().setResults({earlier});
    // 21 files, one more than the limit. Dropping the last one later gives exactly 20, so both
    // sides of the limit are tested with the same files.
    QList<QUrl> urls;
    for (int index = 0; index < 21; ++index)
        urls.append(pickedPDF(QStringLiteral("Book %1.pdf").arg(index)));

    // The spies are made after setResults(), so the change that call makes is not counted.
    QSignalSpy importing(&store(), &AppStore::isImportingChanged);
    QSignalSpy results(&store(), &AppStore::importResultsChanged);
    QSignalSpy message(&store(), &AppStore::messageChanged);
    // An empty selection returns without a signal, not even one for a cleared message.
    store().imports().importFiles({});
    EXPECT_EQ(message.count(), 0);
    EXPECT_EQ(importing.count(), 0);
    EXPECT_EQ(results.count(), 0);

    store().imports().importFiles(urls);
    EXPECT_EQ(store().message(), std::optional<QString>(tooMany));
    EXPECT_EQ(importing.count(), 0);
    EXPECT_EQ(results.count(), 0);
    // No file of the selection may be staged, not even the first 20; the idle wait below then
    // shows that nothing starts later either.
    EXPECT_EQ(store().imports().bookkeeping().stagingCount(), 0);
    EXPECT_TRUE(store().imports().bookkeeping().pendingBatches().isEmpty());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(store().documents().isEmpty());

    urls.removeLast();
    store().imports().importFiles(urls);
    EXPECT_TRUE(store().isImporting());
    // Starting an accepted import clears the refusal message of the attempt before.
    EXPECT_FALSE(store().message());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 20);
    // 20 and not 21: the new import has replaced the earlier marker result.
    EXPECT_EQ(store().importResults().size(), 20);
}

TEST_F(ImportEntryPoints, FilesPickedDuringABatchQueueASecondBatchThatStartsAfterTheFirst)
{
    const QUrl later = pickedPDF(QStringLiteral("Later.pdf"));
    bool picked = false;
    // The hook gets the bare step name, while importSteps logs it with the filename. The flag is
    // needed because the hook also runs for Later.pdf, which would otherwise queue itself again at
    // each verification.
    m_record->beforeImportStep = [&](const QString& step) {
        if (step == QLatin1String("verify") && !picked) {
            picked = true;
            store().imports().importFiles({later});
        }
    };
    store().imports().importFiles({pickedPDF(QStringLiteral("First.pdf")), pickedPDF(QStringLiteral("Second.pdf"))});
    ASSERT_TRUE(waitIdle());

    const QStringList verified = m_record->importSteps.filter(QStringLiteral("verify"));
    EXPECT_EQ(verified,
              (QStringList{QStringLiteral("verify First.pdf"), QStringLiteral("verify Second.pdf"),
                           QStringLiteral("verify Later.pdf")}));
    // The second batch began after the first had removed its last entry.
    EXPECT_LT(m_record->importSteps.indexOf(QStringLiteral("removeEntry Second.pdf")),
              m_record->importSteps.indexOf(QStringLiteral("verify Later.pdf")));
    EXPECT_EQ(store().documents().size(), 3);
    // The first batch's results were kept, not emptied, when the later files came in.
    ASSERT_EQ(store().importResults().size(), 3);
    EXPECT_EQ(store().importResults().last().filename, QStringLiteral("Later.pdf"));
}

TEST_F(ImportEntryPoints, UnstageableFilesBecomeStagingFailuresOfTheBatch)
{
    // The two bad files fail for different reasons: one is local but of an unsupported type, the
    // other is not a local file at all.
    const QUrl text = picked(QStringLiteral("Notes.txt"), "plain text");
    const QUrl remote(QStringLiteral("https://example.com/Remote.pdf"));
    const QString unsupported = QStringLiteral("Only PDF documents and EPUB books can be added.");
    const QString unsafe = QStringLiteral("This file cannot be safely copied. Choose an ordinary PDF or EPUB file.");

    QList<qint64> totals;
    // Progress may also change to nothing, so only reports that hold a value are collected.
    QObject::connect(&store(), &AppStore::importProgressChanged, [&] {
        if (store().importProgress())
            totals.append(store().importProgress()->total);
    });
    store().imports().importFiles({pickedPDF(QStringLiteral("A.pdf")), text, pickedPDF(QStringLiteral("B.pdf"))});
    ASSERT_TRUE(waitIdle());
    // There are two reports, yet each gives a total of 3: the file that failed to stage counts in
    // the batch although it is never imported.
    EXPECT_EQ(totals, (QList<qint64>{3, 3}));
    EXPECT_EQ(store().documents().size(), 2);
    ASSERT_EQ(store().importResults().size(), 3);
    // Notes.txt was picked second but comes first, because staging failures are listed ahead of
    // the results of the imported files.
    EXPECT_EQ(store().importResults().first().filename, QStringLiteral("Notes.txt"));
    EXPECT_EQ(store().importResults().first().error, std::optional<QString>(unsupported));
    EXPECT_EQ(store().message(),
              std::optional<QString>(QStringLiteral("Added 2 file(s). 1 could not finish: "
                                                    "Notes.txt: ")
                                     + unsupported));

    // Every file failing still runs a batch, which only reports.
    store().imports().importFiles({text, remote});
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 2);
    ASSERT_EQ(store().importResults().size(), 2);
    EXPECT_EQ(store().importResults().at(1).filename, QStringLiteral("Remote.pdf"));
    EXPECT_EQ(store().importResults().at(1).error, std::optional<QString>(unsafe));
    EXPECT_EQ(store().message(),
              std::optional<QString>(QStringLiteral("Added 0 file(s). 2 could not finish: Notes.txt: ") + unsupported
                                     + QStringLiteral("\nRemote.pdf: ") + unsafe));
}

TEST_F(ImportEntryPoints, AScanDuringStagingRunsOnceWhenTheLastStagingEnds)
{
    holdStaging();
    // This entry goes into the inbox without passing the gate, so the staging count below is 2,
    // for One.pdf and Two.pdf only.
    const IncomingDocumentInbox::Entry waiting = stageEntry(pickedPDF(QStringLiteral("Waiting.pdf")));
    store().imports().importFiles({pickedPDF(QStringLiteral("One.pdf"))});
    store().imports().importFiles({pickedPDF(QStringLiteral("Two.pdf"))});
    EXPECT_EQ(store().imports().bookkeeping().stagingCount(), 2);

    // False means that the scan was put off, not that it failed. It is remembered as a single flag
    // and makes no import step while staging goes on.
    EXPECT_FALSE(store().imports().processPendingImports());
    EXPECT_TRUE(store().imports().bookkeeping().scanPostponed());
    EXPECT_TRUE(m_record->importSteps.isEmpty());

    released = true;
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(store().imports().bookkeeping().scanPostponed());
    EXPECT_EQ(store().documents().size(), 3);
    // Two stagings end after the release, but the postponed scan must pick up the waiting entry
    // just once.
    EXPECT_EQ(m_record->importSteps.filter(QStringLiteral("verify Waiting.pdf")).size(), 1);
    EXPECT_EQ(entryState(waiting.id), QStringLiteral("none"));
}

TEST_F(ImportEntryPoints, StagingStartedBeforeAResetStagesNothing)
{
    holdStaging();
    store().imports().importFiles({pickedPDF(QStringLiteral("Late.pdf"))});
    // The files were picked under the old generation and are still held at the gate. Raising it
    // now, as a reset does, makes them stale, and they must be dropped without a result or a
    // message.
    store().imports().bookkeeping().raiseGeneration();
    released = true;
    ASSERT_TRUE(waitIdle());
    // Nothing was staged, so the inbox was never even made.
    EXPECT_FALSE(QFileInfo::exists(inboxRoot()));
    EXPECT_TRUE(m_record->importSteps.isEmpty());
    EXPECT_TRUE(store().importResults().isEmpty());
    EXPECT_FALSE(store().message());
}

TEST_F(ImportEntryPoints, ScanWhileIdleReportsFailedEntriesAndQueuesPendingOnes)
{
    const IncomingDocumentInbox::Entry first = failedEntry(pickedPDF(QStringLiteral("F1.pdf")), QStringLiteral("one"));
    const IncomingDocumentInbox::Entry second = failedEntry(pickedPDF(QStringLiteral("F2.pdf")), QStringLiteral("two"));
    const IncomingDocumentInbox::Entry pending = stageEntry(pickedPDF(QStringLiteral("P.pdf")));

    // Everything up to the queue check is read before waitIdle(), so the report on the failed
    // entries comes from the scan itself and not from the end of the batch.
    EXPECT_TRUE(store().imports().processPendingImports());
    EXPECT_EQ(store().message(),
              std::optional<QString>(QStringLiteral(
                  "2 pending file(s) could not be added. Retry pending imports after resolving the reported issue.")));
    ASSERT_EQ(store().importResults().size(), 2);
    EXPECT_EQ(store().importResults().at(0).filename, QStringLiteral("F1.pdf"));
    EXPECT_EQ(store().importResults().at(0).error, std::optional<QString>(QStringLiteral("one")));
    EXPECT_EQ(store().importResults().at(1).error, std::optional<QString>(QStringLiteral("two")));
    // Only the pending entry is queued. A scan does not try failed entries again; that takes a
    // retry.
    EXPECT_EQ(store().imports().bookkeeping().queuedIDs(), QSet<QUuid>{pending.id});
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 1);
    // Reporting a failure leaves the entry and its reason in the inbox, where a later retry or
    // removal can find them.
    EXPECT_EQ(entryState(first.id), QStringLiteral("failed: one"));
    EXPECT_EQ(entryState(second.id), QStringLiteral("failed: two"));
}

// The scan during an import only queues; the failed entry it found is reported when the batch
// ends, with the batch (a launch with a book on its command line still tells of the files that
// failed before).
TEST_F(ImportEntryPoints, ScanDuringAnImportOnlyQueuesPendingEntriesAndTheBatchEndReportsTheFailedOnes)
{
    failedEntry(pickedPDF(QStringLiteral("F.pdf")), QStringLiteral("failed before"));
    bool scanned = false;
    std::optional<QList<DocumentImportResult>> resultsDuringScan;
    m_record->beforeImportStep = [&](const QString& step) {
        // Lets the scan run once, during Now.pdf. Waiting.pdf is verified later through the same
        // hook and would otherwise stage and scan again.
        if (step != QLatin1String("verify") || scanned)
            return;
        scanned = true;
        stageEntry(pickedPDF(QStringLiteral("Waiting.pdf")));
        const auto before = store().importResults();
        store().imports().processPendingImports();
        EXPECT_EQ(store().importResults(), before);
        // The one pending batch is that of Waiting.pdf; the failed entry is not put into any
        // batch.
        EXPECT_EQ(store().imports().bookkeeping().pendingBatches().size(), 1);
    };
    store().imports().importFiles({pickedPDF(QStringLiteral("Now.pdf"))});
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 2);
    // The count of 2 covers both batches, Now.pdf and the queued Waiting.pdf, since the message is
    // made for the whole run.
    EXPECT_EQ(store().message(),
              std::optional<QString>(QStringLiteral("Added 2 file(s). 1 could not finish: F.pdf: failed before")));
    QStringList failed;
    for (const DocumentImportResult& result : store().importResults())
        if (result.error)
            failed << result.filename;
    EXPECT_EQ(failed, QStringList{QStringLiteral("F.pdf")});
}

// A failure of an earlier import still waits in the inbox: the next import's results list it
// beside its own, once, until a retry or a dismissal.
TEST_F(ImportEntryPoints, EveryFailureStillWaitingIsListedAfterTheNextImport)
{
    failedEntry(pickedPDF(QStringLiteral("Older.pdf")), QStringLiteral("older reason"));
    store().imports().importFiles({pickedPDF(QStringLiteral("Good.pdf"))});
    ASSERT_TRUE(waitIdle());
    // The second import shows that the old failure is listed anew and not piled up: Good.pdf
    // leaves the results, and Older.pdf stands there once.
    store().imports().importFiles({pickedPDF(QStringLiteral("Another.pdf"))});
    ASSERT_TRUE(waitIdle());
    QStringList listed;
    for (const DocumentImportResult& result : store().importResults())
        listed << result.filename + (result.error ? QStringLiteral(" failed") : QString());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Another.pdf"), QStringLiteral("Older.pdf failed")}));
    EXPECT_EQ(store().message(),
              std::optional<QString>(QStringLiteral("Added 1 file(s). 1 could not finish: Older.pdf: older reason")));
}

TEST_F(ImportEntryPoints, AnInboxThatCannotBeListedFailsScanRetryAndRemovalWithTheirOwnTexts)
{
    const DocumentImportResult earlier{QUuid::createUuid(), QStringLiteral("Earlier.pdf"), std::nullopt,
                                       QStringLiteral("x")};
    store().imports().setResults({earlier});
    // A file where the inbox folder belongs: nothing can be locked there.
    QFile blocker(inboxRoot());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The scan returns true although the inbox cannot be read: the value tells that it was not
    // postponed, and the failure is told in the message.
    EXPECT_TRUE(store().imports().processPendingImports());
    EXPECT_EQ(store().message(),
              std::optional<QString>(
                  QStringLiteral("Pending shared files could not be checked. Their copies were retained; try "
                                 "again after freeing storage.")));
    store().imports().retryPendingImports();
    EXPECT_EQ(
        store().message(),
        std::optional<QString>(QStringLiteral("Pending imports could not be retried. Their copies were retained.")));
    store().imports().removeFailedCopies();
    EXPECT_EQ(store().message(),
              std::optional<QString>(
                  QStringLiteral("Removed 0 failed or incomplete local copy/copies; some could not be safely "
                                 "removed and were retained. Original files and your Library are unchanged.")));
    // None of the three failures may clear or replace the results already shown.
    EXPECT_EQ(store().importResults(), QList<DocumentImportResult>{earlier});
    EXPECT_TRUE(store().imports().bookkeeping().pendingBatches().isEmpty());
}

TEST_F(ImportEntryPoints, RetryAfterAResetQueuesCancelledAndSuppressedEntriesAgain)
{
    const IncomingDocumentInbox::Entry marked = stageEntry(pickedPDF(QStringLiteral("Marked.pdf")));
    const IncomingDocumentInbox::Entry suppressed = stageEntry(pickedPDF(QStringLiteral("Suppressed.pdf")));
    // Keeping the generation from before the raise lets the batches below pose as ones that were
    // staged before a reset.
    const qint64 old = store().imports().bookkeeping().generation();
    store().imports().bookkeeping().raiseGeneration();

    store().imports().enqueueBatch({itemOf(marked)}, old, {});
    // With renames and writes failing, the cancellation cannot be recorded in the entry itself.
    // The entry stays pending on disk and its ID is held in the suppressed set instead, so that it
    // is still not imported.
    m_record->inboxFiles = std::make_shared<InboxFilesWith>(std::make_shared<FailingChanges>());
    store().imports().enqueueBatch({itemOf(suppressed)}, old, {});
    // The first entry was cancelled with working files and the second with failing ones. Putting
    // the ordinary operations back lets the listing and the retry below work on a healthy disk.
    m_record->inboxFiles.reset();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entryState(marked.id), QStringLiteral("cancelled"));
    EXPECT_EQ(entryState(suppressed.id), QStringLiteral("pending"));
    EXPECT_EQ(store().imports().bookkeeping().suppressedIDs(), QSet<QUuid>{suppressed.id});
    EXPECT_EQ(store().importResults().size(), 2);
    EXPECT_TRUE(store().message()->startsWith(QLatin1String("Import stopped, but its pending-copy cancellation")));

    // The listing shows the suppressed entry as cancelled.
    auto listed = store().imports().listEntries(store().imports().localInbox());
    ASSERT_TRUE(listed.hasValue());
    // Both entries must read alike: the first has the text from its own description, the second
    // gets it from the suppressed set although its description still says pending.
    for (const IncomingDocumentInbox::Entry& entry : std::as_const(*listed))
        EXPECT_EQ(entry.lastError, std::optional<QString>(LibraryImports::cancelledText));

    store().imports().retryPendingImports();
    // The suppression has to be lifted before the import, or the retried entry would go on being
    // treated as cancelled.
    EXPECT_TRUE(store().imports().bookkeeping().suppressedIDs().isEmpty());
    EXPECT_EQ(store().imports().bookkeeping().queuedIDs(), (QSet<QUuid>{marked.id, suppressed.id}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().documents().size(), 2);
    EXPECT_EQ(entryState(marked.id), QStringLiteral("none"));
    EXPECT_EQ(entryState(suppressed.id), QStringLiteral("none"));
}

// Runs a retry while Waiting.pdf is being verified. That entry is already queued and must be left
// out, so only the failed one joins; a second "verify Waiting.pdf" would mean it had been queued
// twice.
TEST_F(ImportEntryPoints, RetryLeavesQueuedEntriesAlone)
{
    const IncomingDocumentInbox::Entry waiting = stageEntry(pickedPDF(QStringLiteral("Waiting.pdf")));
    const IncomingDocumentInbox::Entry failed =
        failedEntry(pickedPDF(QStringLiteral("Failed.pdf")), QStringLiteral("no"));
    bool retried = false;
    m_record->beforeImportStep = [&](const QString& step) {
        if (step != QLatin1String("verify") || retried)
            return;
        retried = true;
        store().imports().retryPendingImports();
    };
    // Queues the one entry directly under the current generation, so that Failed.pdf can get in
    // only through the retry.
    store().imports().enqueueBatch({itemOf(waiting)}, store().imports().bookkeeping().generation(), {});
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m_record->importSteps.filter(QStringLiteral("verify")),
              (QStringList{QStringLiteral("verify Waiting.pdf"), QStringLiteral("verify Failed.pdf")}));
    EXPECT_EQ(store().documents().size(), 2);
    EXPECT_EQ(entryState(failed.id), QStringLiteral("none"));
}

TEST_F(ImportEntryPoints, RemovingFailedCopiesWaitsForImportsThenRemovesFailedEntriesAndLeftovers)
{
    const IncomingDocumentInbox::Entry first = failedEntry(pickedPDF(QStringLiteral("F1.pdf")), QStringLiteral("one"));
    const IncomingDocumentInbox::Entry second = failedEntry(pickedPDF(QStringLiteral("F2.pdf")), QStringLiteral("two"));
    const IncomingDocumentInbox::Entry pending = stageEntry(pickedPDF(QStringLiteral("P.pdf")));
    // An unfinished staging left by a crash.
    const QString leftover = inboxRoot() + u'/' + inbox::stagingFolderName(QUuid::createUuid());
    ASSERT_TRUE(QDir().mkdir(leftover));

    // The flag is set by hand and no import runs, which makes the refusal testable without timing.
    // Nothing may be deleted while it is set.
    store().setIsImporting(true);
    store().imports().removeFailedCopies();
    EXPECT_EQ(
        store().message(),
        std::optional<QString>(QStringLiteral("Wait for the current import to finish before removing failed copies.")));
    EXPECT_EQ(entryState(first.id), QStringLiteral("failed: one"));
    EXPECT_TRUE(QFileInfo::exists(leftover));
    store().setIsImporting(false);

    store().imports().setResults(
        {DocumentImportResult{QUuid::createUuid(), QStringLiteral("F1.pdf"), std::nullopt, QStringLiteral("one")}});
    store().imports().removeFailedCopies();
    // The 3 are the two failed entries and the leftover staging folder. The pending entry is not
    // counted, and the checks below find it still in place.
    EXPECT_EQ(store().message(),
              std::optional<QString>(
                  QStringLiteral("Removed 3 failed or incomplete local copy/copies. Original files and your "
                                 "Library are unchanged. To try again, import the originals once more.")));
    // After a full removal the list of results is emptied, as the failures it tells of no longer
    // have copies.
    EXPECT_TRUE(store().importResults().isEmpty());
    EXPECT_EQ(entryState(first.id), QStringLiteral("none"));
    EXPECT_EQ(entryState(second.id), QStringLiteral("none"));
    EXPECT_EQ(entryState(pending.id), QStringLiteral("pending"));
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

TEST_F(ImportEntryPoints, ARemovalFailureReportsTheCountReached)
{
    failedEntry(pickedPDF(QStringLiteral("F1.pdf")), QStringLiteral("one"));
    failedEntry(pickedPDF(QStringLiteral("F2.pdf")), QStringLiteral("two"));
    const DocumentImportResult shown{QUuid::createUuid(), QStringLiteral("F1.pdf"), std::nullopt,
                                     QStringLiteral("one")};
    store().imports().setResults({shown});
    // The first entry's copy, description and folder go; the second's copy does not.
    m_record->inboxFiles = std::make_shared<InboxFilesWith>(std::make_shared<FailingUnlinks>(3));

    store().imports().removeFailedCopies();
    // The three allowed unlinks are used up by the first entry and the fourth fails, so the count
    // stands at 1 and the message tells that some copies were kept.
    EXPECT_EQ(store().message(),
              std::optional<QString>(
                  QStringLiteral("Removed 1 failed or incomplete local copy/copies; some could not be safely "
                                 "removed and were retained. Original files and your Library are unchanged.")));
    // Unlike after a full removal, the results stay, because a failed copy is still there to be
    // dealt with.
    EXPECT_EQ(store().importResults(), QList<DocumentImportResult>{shown});
}

} // namespace
} // namespace lumavoce
