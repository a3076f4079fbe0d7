/*
 * Runs the import queue on real files and checks what an item leaves behind: managed copy, plan,
 * layout, stored record, inbox entry, result and message. Work enters by importFiles, which stages
 * picked files first, by enqueueBatch, which takes entries already staged, or by
 * processPendingImports, which scans the inbox. A test then spins in waitIdle before it looks at
 * anything, because the work goes on after these calls return. Failures and interruptions are
 * injected through m_record, which the store's services share, so its hooks have to be set before
 * the work they should affect is queued.
 */
#include "import_store_fixture.h"

#include <QSignalSpy>

namespace lumavoce {
namespace {

using testing::EPUBTestBook;
using testing::ImportStore;
using testing::xhtmlDocument;

class ImportQueue : public ImportStore { };

TEST_F(ImportQueue, PickedPDFBecomesALibraryBookWithItsAuthorPlanAndCopy)
{
    store().imports().importFiles({pickedPDF(QStringLiteral("River.pdf"), QStringLiteral("Ada Lovelace"))});
    // The flag is already up when importFiles returns, so a caller can show the import before any
    // file has been dealt with.
    EXPECT_TRUE(store().isImporting());
    ASSERT_TRUE(waitIdle());

    ASSERT_EQ(store().documents().size(), 1);
    const DocumentRecord* record = store().documents().first();
    // The managed copy is named after the record's identifier in lower case without braces, not
    // after the picked file, so two files called River.pdf cannot collide.
    const QString lower = record->id().toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(record->displayName(), QStringLiteral("River"));
    EXPECT_EQ(record->author(), std::optional<QString>(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(record->filePath(), lower + QStringLiteral(".pdf"));
    EXPECT_TRUE(hasManagedCopy(record->id()));
    EXPECT_TRUE(hasPlanFile(record->id()));
    // The page layout is kept beside the plan, so the first opening reads no page.
    EXPECT_TRUE(hasLayoutFile(record->id()));
    EXPECT_TRUE(hasStoredRecord(record->id()));
    // "none" means that the inbox holds neither a pending entry nor a cancelled marker for this
    // identifier. The entry has to go once the record is stored, or the next scan would find it
    // again.
    EXPECT_EQ(entryState(record->id()), QStringLiteral("none"));

    ASSERT_EQ(store().importResults().size(), 1);
    EXPECT_EQ(store().importResults().first().filename, QStringLiteral("River.pdf"));
    EXPECT_EQ(store().importResults().first().documentID, std::optional<QUuid>(record->id()));
    EXPECT_FALSE(store().importResults().first().error);
    EXPECT_FALSE(store().message());
    EXPECT_FALSE(store().importProgress());
    EXPECT_TRUE(store().imports().bookkeeping().queuedIDs().isEmpty());
}

// What each way out of an item leaves behind.
struct WayOut {
    const char* step;
    bool cancel; // cancel the batch just before the step, else fail the step
    bool copy;
    // Also decides whether the layout file is expected.
    bool plan;
    QString entry; // entryState; "failed: " alone means any failure text
    // In a failed row this also decides whether the result names a document, since a failure after
    // the save still has a record to point to.
    bool record;
    // A failed row must hold a value, because the test dereferences it. There an empty text
    // accepts any non-empty error. In a cancelled row a missing value means that no result is
    // published.
    std::optional<QString> resultError; // the item's own result; none: no result of the item
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WayOut. A row then prints as, for example, "cancelled at save" instead of raw bytes.
void PrintTo(const WayOut& way, std::ostream* out)
{
    *out << (way.cancel ? "cancelled at " : "failed at ") << way.step;
}

// GoogleTest builds a new fixture for each row, so no row sees the data folder or the injected
// failures of another.
class ImportWayOut : public ImportStore, public ::testing::WithParamInterface<WayOut> { };

const QString generic = genericImportFailureSentence;
// Shared by the "reload" and "removeEntry" rows: the record is on disk by then, so the text must
// not suggest that the import was lost.
const QString refresh = QStringLiteral("The document was saved, but the library could not refresh. Close and reopen "
                                       "Lumavoce to try again; the managed copy was preserved.");
const QString cancelledText = LibraryImports::cancelledText;

TEST_P(ImportWayOut, LeavesCopyPlanEntryAndRecordAsDecided)
{
    const WayOut way = GetParam();
    const QString step = QString::fromLatin1(way.step);
    // Staging by hand gives the identifier before the queue runs. The checks below need it even
    // when the item fails and no record exists to ask.
    const IncomingDocumentInbox::Entry entry = stageEntry(pickedPDF(QStringLiteral("Mill.pdf")));
    // The hook holds its own copy of step because m_record outlives this test body, and TearDown
    // still spins the store afterwards.
    if (way.cancel)
        m_record->beforeImportStep = [&, step](const QString& current) {
            if (current == step)
                store().operation().cancel();
        };
    else
        m_record->failImportSteps = {step};

    // Passes the current generation, so the batch does not count as outdated, and no staging
    // failures, so each result seen below comes from the item itself.
    store().imports().enqueueBatch({itemOf(entry)}, store().imports().bookkeeping().generation(), {});
    ASSERT_TRUE(waitIdle());

    // These checks cover undoing as well as doing. A failure at "writePlan", for example, comes
    // after the copy was made, yet its row expects no copy.
    EXPECT_EQ(hasManagedCopy(entry.id), way.copy);
    EXPECT_EQ(hasPlanFile(entry.id), way.plan);
    EXPECT_EQ(hasLayoutFile(entry.id), way.plan) << "the layout goes wherever the plan goes";
    const QString state = entryState(entry.id);
    if (way.entry == QLatin1String("failed: ")) {
        EXPECT_TRUE(state.startsWith(way.entry)) << state.toStdString();
    } else {
        EXPECT_EQ(state, way.entry);
    }
    EXPECT_EQ(hasStoredRecord(entry.id), way.record);
    // A failed save must not leave the record waiting in the context, where a later save of
    // something else could write it.
    EXPECT_FALSE(store().context().hasChanges());
    EXPECT_TRUE(store().imports().bookkeeping().queuedIDs().isEmpty());

    if (way.cancel) {
        // Cancelled: only the queue's own report of an unsaved item, and no summary.
        const bool reported = way.resultError.has_value();
        ASSERT_EQ(store().importResults().size(), reported ? 1 : 0);
        if (reported) {
            EXPECT_EQ(store().importResults().first().error, way.resultError);
        }
        EXPECT_FALSE(store().message());
    } else {
        ASSERT_EQ(store().importResults().size(), 1);
        const DocumentImportResult& result = store().importResults().first();
        if (way.resultError->isEmpty())
            EXPECT_TRUE(result.error && !result.error->isEmpty());
        else
            EXPECT_EQ(result.error, way.resultError);
        // An error and a document can go together: after a failed "reload" the result carries the
        // refresh text and the identifier of the stored record.
        EXPECT_EQ(result.documentID.has_value(), way.record);
        // A lone failure is shown in its own words, without the "Added 1 file(s)" summary used
        // when there is more to report.
        EXPECT_EQ(store().message(), result.error);
        if (way.entry == QLatin1String("failed: ")) {
            // The text kept on the entry and the text shown to the user have to be the same,
            // whichever sentence the row expects.
            EXPECT_EQ(state, QStringLiteral("failed: ") + *result.error);
        }
    }
}

// The save is the turning point. Failing at or before it removes the copy and plan and marks the
// entry failed; failing after it keeps them with the record and leaves the entry pending.
// Cancelling just before "save" comes too late: the record is still stored and no result is
// published, while cancelling before "writePlan" still undoes the item.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, ImportWayOut,
    ::testing::Values(
        WayOut{"verify", false, false, false, QStringLiteral("failed: "), false, generic},
        WayOut{"copy", false, false, false, QStringLiteral("failed: "), false,
               DocumentImportError::of(DocumentImportError::Kind::unableToCopy).message()},
        WayOut{"extract", false, false, false, QStringLiteral("failed: "), false, PDFExtractionError{}.message()},
        WayOut{"plan", false, false, false, QStringLiteral("failed: "), false, readingPlanFailureSentence},
        WayOut{"writePlan", false, false, false, QStringLiteral("failed: "), false, generic},
        WayOut{"save", false, false, false, QStringLiteral("failed: "), false, generic},
        WayOut{"reload", false, true, true, QStringLiteral("pending"), true, refresh},
        WayOut{"removeEntry", false, true, true, QStringLiteral("pending"), true, refresh},
        WayOut{"verify", true, false, false, QStringLiteral("cancelled"), false, cancelledText},
        WayOut{"copy", true, false, false, QStringLiteral("cancelled"), false, cancelledText},
        WayOut{"extract", true, false, false, QStringLiteral("cancelled"), false, cancelledText},
        WayOut{"plan", true, false, false, QStringLiteral("cancelled"), false, cancelledText},
        WayOut{"writePlan", true, false, false, QStringLiteral("cancelled"), false, cancelledText},
        WayOut{"save", true, true, true, QStringLiteral("pending"), true, std::nullopt},
        WayOut{"reload", true, true, true, QStringLiteral("pending"), true, std::nullopt}),
    [](const ::testing::TestParamInfo<WayOut>& info) {
        // GoogleTest wants unique names made of letters, digits and underscores. The step alone
        // would clash, since "verify" appears in both a failed and a cancelled row, so the prefix
        // keeps them apart.
        return std::string(info.param.cancel ? "CancelledAt_" : "FailedAt_") + info.param.step;
    });

TEST_F(ImportQueue, BatchOfStagingErrorsAloneReportsThemAfterTheOldResults)
{
    // A result with a document and no error counts as a success in the summary below.
    const DocumentImportResult old{QUuid::createUuid(), QStringLiteral("Old.pdf"), QUuid::createUuid(), std::nullopt};
    store().imports().setResults({old});
    const DocumentImportResult first{QUuid::createUuid(), QStringLiteral("a.txt"), std::nullopt,
                                     QStringLiteral("Only PDF documents and EPUB books can be added.")};
    const DocumentImportResult second{QUuid::createUuid(), QStringLiteral("b.pdf"), std::nullopt,
                                      QStringLiteral("This file could not be copied. Your original is unchanged.")};

    // There is no item to run, yet the batch must still pass through the queue, because that is
    // what publishes the staging failures.
    store().imports().enqueueBatch({}, store().imports().bookkeeping().generation(), {first, second});
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(store().importResults(), (QList<DocumentImportResult>{old, first, second}));
    // The summary counts the whole result list and not just this batch: the old success gives
    // "Added 1 file(s)" and the two staging errors give "2 could not finish", joined by a line
    // break.
    EXPECT_EQ(store().message(),
              std::optional<QString>(
                  QStringLiteral("Added 1 file(s). 2 could not finish: a.txt: Only PDF documents and EPUB books can be "
                                 "added.\nb.pdf: This file could not be copied. Your original is unchanged.")));
}

TEST_F(ImportQueue, RefusedEPUBAloneLeavesTheExtractorsMessageWithoutASummary)
{
    // The second round also makes the clean-up of the refused file fail, which should add a
    // sentence to the same error and change nothing else.
    for (const bool removalFails : {false, true}) {
        SCOPED_TRACE(removalFails);
        // Assigned in both rounds, since the rounds share one store and one service record.
        m_record->failImportSteps = removalFails ? QSet<QString>{QStringLiteral("removeFailedFiles")} : QSet<QString>{};
        // A ZIP whose package document is missing: the extractor refuses it.
        EPUBTestBook broken;
        broken.add("OEBPS/c1.xhtml", xhtmlDocument("<p>Text</p>"));
        store().imports().importFiles({picked(QStringLiteral("Broken.epub"), broken.build())});
        ASSERT_TRUE(waitIdle());

        ASSERT_EQ(store().importResults().size(), 1);
        const DocumentImportResult result = store().importResults().first();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(store().message(), result.error);
        EXPECT_FALSE(result.error->startsWith(QLatin1String("Added")));
        // The extractor's own reason has to reach the user and not be flattened into the generic
        // sentence.
        EXPECT_NE(*result.error, generic);
        // Compares two booleans, so the recovery copy sentence must be there when removal fails
        // and must be missing when it succeeds.
        EXPECT_EQ(result.error->endsWith(
                      QLatin1String(" An app-owned recovery copy may remain until Lumavoce next launches.")),
                  removalFails);
        EXPECT_TRUE(store().documents().isEmpty());
        // Dismissed, so that the next round's file fails alone (a failure still waiting would be
        // listed beside it).
        store().imports().removeFailedCopies();
    }
}

TEST_F(ImportQueue, ProgressCountsStagingErrorsAsDealtWith)
{
    QList<ImportItem> items;
    for (const char* name : {"One.pdf", "Two.pdf", "Three.pdf"})
        items.append(itemOf(stageEntry(pickedPDF(QString::fromLatin1(name)))));
    const DocumentImportResult failure{QUuid::createUuid(), QStringLiteral("x.doc"), std::nullopt,
                                       QStringLiteral("Only PDF documents and EPUB books can be added.")};
    QList<std::optional<DocumentImportProgress>> seen;
    // Connected before the batch is queued, so the first progress value is caught too.
    QObject::connect(&store(), &AppStore::importProgressChanged, [&] { seen.append(store().importProgress()); });

    store().imports().enqueueBatch(items, store().imports().bookkeeping().generation(), {failure, failure});
    ASSERT_TRUE(waitIdle());

    // The two staging errors count as done from the start, so the total is 3 + 2 = 5 and One.pdf
    // begins at 2. The count goes up as the next item starts, so it ends at 4 of 5 and then
    // clears. Comparing the whole list also rules out repeated or extra signals.
    const QList<std::optional<DocumentImportProgress>> expected{
        DocumentImportProgress{2, 5, QStringLiteral("One.pdf")},
        DocumentImportProgress{3, 5, QStringLiteral("Two.pdf")},
        DocumentImportProgress{4, 5, QStringLiteral("Three.pdf")}, std::nullopt};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(store().documents().size(), 3);
}

TEST_F(ImportQueue, EntryOfABookAlreadyInTheLibraryIsOnlyRemovedWhileAFileHandedInAgainIsASecondBook)
{
    const QUrl url = pickedPDF(QStringLiteral("Twice.pdf"));
    store().imports().importFiles({url});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 1);
    const QUuid id = store().documents().first()->id();

    // An entry left behind after its record was saved carries the record's identifier.
    inbox::AddOptions sameID;
    // Forces the new entry to reuse the book's identifier, which imitates a run that ended between
    // saving the record and removing the entry.
    sameID.makeID = [id] { return id; };
    auto left = inbox::accept(store().imports().localInbox(), url, std::nullopt, std::nullopt, sameID);
    ASSERT_TRUE(left.hasValue());
    // Forgets the steps of the first import, so the list checked below belongs to the scan alone.
    m_record->importSteps.clear();
    store().imports().processPendingImports();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entryState(id), QStringLiteral("none"));
    EXPECT_EQ(store().documents().size(), 1);
    // Steps are recorded as the step name followed by the file name. The single step shows that
    // the file was not verified, copied or extracted again.
    EXPECT_EQ(m_record->importSteps, QStringList{QStringLiteral("removeEntry Twice.pdf")});
    ASSERT_FALSE(store().importResults().isEmpty());
    // The skipped item still reports success and points to the existing book.
    EXPECT_EQ(store().importResults().last().documentID, std::optional<QUuid>(id));
    EXPECT_FALSE(store().importResults().last().error);

    // A book is recognised by its identifier and not by its content. importFiles stages under a
    // new identifier, so the same bytes become a second book.
    store().imports().importFiles({url});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 2);
    EXPECT_NE(store().documents().at(0)->id(), store().documents().at(1)->id());
}

TEST_F(ImportQueue, AlreadyInTheLibraryWithAnEntryThatCannotBeRemovedSaysSo)
{
    const QUrl url = pickedPDF(QStringLiteral("Kept.pdf"));
    store().imports().importFiles({url});
    ASSERT_TRUE(waitIdle());
    const QUuid id = store().documents().first()->id();
    inbox::AddOptions sameID;
    sameID.makeID = [id] { return id; };
    ASSERT_TRUE(inbox::accept(store().imports().localInbox(), url, std::nullopt, std::nullopt, sameID).hasValue());

    // Set only after the first import has finished; otherwise that import would fail at the same
    // step and already leave an entry behind.
    m_record->failImportSteps = {QStringLiteral("removeEntry")};
    store().imports().processPendingImports();
    ASSERT_TRUE(waitIdle());
    // The entry stays pending and is not marked failed, because the book itself is fine. The
    // result therefore carries both the book's identifier and an error.
    EXPECT_EQ(entryState(id), QStringLiteral("pending"));
    EXPECT_EQ(store().importResults().last().documentID, std::optional<QUuid>(id));
    EXPECT_EQ(store().importResults().last().error,
              std::optional<QString>(
                  QStringLiteral("Already in Library; its pending delivery receipt could not be cleared.")));
}

struct Interruption {
    const char* name;
    bool cancel; // else the generation changes
};

void PrintTo(const Interruption& interruption, std::ostream* out)
{
    *out << interruption.name;
}

class ImportInterruption : public ImportStore, public ::testing::WithParamInterface<Interruption> { };

TEST_P(ImportInterruption, DuringVerificationCancelsEveryRemainingItemWithoutReplacingResults)
{
    const bool cancel = GetParam().cancel;
    m_record->beforeImportStep = [&](const QString& step) {
        // Acts at a "verify" step and only while no "copy" has been recorded, so the interruption
        // falls on A.pdf, the first item to run.
        if (step != QLatin1String("verify") || !m_record->importSteps.filter(QStringLiteral("copy")).isEmpty())
            return;
        if (cancel)
            store().operation().cancel();
        else
            store().imports().bookkeeping().raiseGeneration();
    };
    // Never written to disk, so it fails in staging. That gives the batch an error which exists
    // before the interruption.
    const QUrl missing = QUrl::fromLocalFile(m_base + QStringLiteral("/picked/Missing.pdf"));
    store().imports().importFiles({missing, pickedPDF(QStringLiteral("A.pdf")), pickedPDF(QStringLiteral("B.pdf")),
                                   pickedPDF(QStringLiteral("C.pdf"))});
    ASSERT_TRUE(waitIdle());

    // The verification under way ran to its end; nothing after it did.
    EXPECT_EQ(m_record->importSteps, QStringList{QStringLiteral("verify A.pdf")});
    EXPECT_TRUE(store().documents().isEmpty());
    // The scan lists cancelled entries as well, so the three files remain in the inbox and only
    // their markers tell them apart.
    auto entries = inbox::pendingEntries(inboxRoot(), true);
    ASSERT_TRUE(entries.hasValue());
    ASSERT_EQ(entries->size(), 3);
    for (const IncomingDocumentInbox::Entry& entry : std::as_const(*entries))
        EXPECT_EQ(entryState(entry.id), QStringLiteral("cancelled"));
    // Only the queue's cancellation reports: the batch's results (the staging error) were not
    // published.
    ASSERT_EQ(store().importResults().size(), 3);
    for (const DocumentImportResult& result : store().importResults())
        EXPECT_EQ(result.error, std::optional<QString>(LibraryImports::cancelledText));
    // A generation change still sums up the failures met before it.
    EXPECT_EQ(store().message().has_value(), !cancel);
    // The text is that of Missing.pdf. It reaches the message although the result list holds
    // nothing but the three cancellations.
    if (!cancel) {
        EXPECT_EQ(
            store().message(),
            std::optional<QString>(IncomingDocumentInbox::message(IncomingDocumentInbox::InboxError::unsafeFile)));
    }
    EXPECT_TRUE(store().imports().bookkeeping().queuedIDs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Both, ImportInterruption,
                         ::testing::Values(Interruption{"Cancellation", true}, Interruption{"GenerationChange", false}),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

TEST_F(ImportQueue, AnEntryAlreadyQueuedIsNotQueuedAgain)
{
    const IncomingDocumentInbox::Entry entry = stageEntry(pickedPDF(QStringLiteral("Once.pdf")));
    // Lets the hook queue the entry again only at the first verification, so a queue that wrongly
    // accepted it would not be fed without end.
    bool again = false;
    m_record->beforeImportStep = [&](const QString& step) {
        if (step != QLatin1String("verify") || again)
            return;
        again = true;
        // While the item runs: by hand, and by a scan of pending entries.
        store().imports().enqueueBatch({itemOf(entry)}, store().imports().bookkeeping().generation(), {});
        store().imports().processPendingImports();
        // Both calls must drop the known entry before a batch is formed; an empty batch left
        // waiting would count as a failure here.
        EXPECT_TRUE(store().imports().bookkeeping().pendingBatches().isEmpty());
    };
    // The entry is also listed twice within one batch. With the two attempts in the hook that
    // makes four submissions, and a single "verify" is expected.
    store().imports().enqueueBatch({itemOf(entry), itemOf(entry)}, store().imports().bookkeeping().generation(), {});
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(m_record->importSteps.filter(QStringLiteral("verify")).size(), 1);
    EXPECT_EQ(store().documents().size(), 1);
    ASSERT_EQ(store().importResults().size(), 1);
    EXPECT_FALSE(store().importResults().first().error);
}

TEST_F(ImportQueue, QueueRunningEmptyWhileStagingRunsKeepsImporting)
{
    bool released = false;
    AppStoreOptions options;
    options.importStagingObserver = [&released]() -> QCoro::Task<void> {
        // Keeps staging open until the test releases it. Awaiting the pause gives the event loop
        // back, so the test can go on while staging is under way.
        while (!released) {
            auto pause = sleepFor(std::chrono::milliseconds(5), CancellationToken());
            co_await std::move(pause);
        }
    };
    // Replaces the store from SetUp, because the observer can only be given at opening. The new
    // store is opened before the old one is destroyed, so both briefly share the data folder.
    m_store = openStore(std::move(options));
    ASSERT_TRUE(m_store);

    store().imports().importFiles({pickedPDF(QStringLiteral("Slow.pdf"))});
    // Staging has to be under way before the queue is run empty, or the case would not be reached.
    ASSERT_TRUE(testing::spinUntil([&] { return store().imports().bookkeeping().stagingCount() == 1; }));
    store().imports().setProgress(DocumentImportProgress{1, 2, QStringLiteral("Earlier.pdf")});
    // No batch is waiting, which would normally end the import. With one file still in staging,
    // the importing flag and the earlier progress must both stay.
    store().imports().runNextBatch();
    EXPECT_TRUE(store().isImporting());
    EXPECT_TRUE(store().importProgress());

    released = true;
    ASSERT_TRUE(waitIdle());
    // Once the staged file has been imported, the progress set by hand above is cleared as well.
    EXPECT_FALSE(store().importProgress());
    EXPECT_EQ(store().documents().size(), 1);
}

} // namespace
} // namespace lumavoce
