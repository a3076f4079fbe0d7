#pragma once

// How books enter the library: files picked, dropped or opened are staged into the inbox, the
// pending scan lists what waits there, and both hand batches to a first-in, first-out queue that
// runs one batch at a time in the store's one task; the starter books are delivered the same
// way, and the authors records lack are filled in from their books in the background. Progress
// and per-file results are the imports' observable properties; outcome texts go to the store's
// message.
//
// Threads: GUI thread only.

#include "foundation/result.h"
#include "foundation/task.h"
#include "library/preferences/preference_store.h"
#include "library/storage/incoming_document_inbox.h"
#include "library/store/imports/import_bookkeeping.h"
#include "library/store/imports/import_services.h"
#include "library/store/imports/import_state.h"
#include "library/store/imports/import_steps.h"
#include "library/store/imports/imports_host.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace lumavoce {

class DocumentAuthorMetadata;
class ModelContext;

class LibraryImports final : public QObject {
    Q_OBJECT

public:
    using StoreOperation = ImportsHost::StoreOperation;

    // What the imports work with, made by the store's start-up steps; the references outlive the
    // imports.
    struct Parts {
        ModelContext& context;
        DocumentExtractor& extractor;
        DocumentAuthorMetadata& authorMetadata;
        PresentationBuilderService& presentationBuilder;
        std::shared_ptr<PreferenceStore> preferences;
        // The data folder, canonical.
        QString root;
        std::unique_ptr<DocumentImporterService> importer;
        IncomingDocumentInbox localInbox;
        std::optional<IncomingDocumentInbox> sharedInbox;
        std::optional<QString> sharedInboxFilenamePrefix;
        ImportStagingObserver stagingObserver;
        StorefrontProvider storefrontProvider;
    };

    LibraryImports(ImportsHost& host, ImportServices& services, Parts parts, QObject* parent = nullptr);
    ~LibraryImports() override;

    inline static const QString cancelledText =
        QStringLiteral("Import cancelled while clearing reading data. Retry to add this retained copy.");

    // Observable properties (notify only on a real change).
    const std::optional<DocumentImportProgress>& progress() const { return m_progress; }
    const QList<DocumentImportResult>& results() const { return m_results; }
    void setProgress(const std::optional<DocumentImportProgress>& value);
    void setResults(const QList<DocumentImportResult>& value);

    // Generation, staging, queue and suppressed entries.
    const ImportBookkeeping& bookkeeping() const { return m_bookkeeping; }
    ImportBookkeeping& bookkeeping() { return m_bookkeeping; }
    const IncomingDocumentInbox& localInbox() const { return m_parts.localInbox; }
    const std::optional<IncomingDocumentInbox>& sharedInbox() const { return m_parts.sharedInbox; }
    const ImportStagingObserver& stagingObserver() const { return m_parts.stagingObserver; }
    const StorefrontProvider& storefrontProvider() const { return m_parts.storefrontProvider; }

    // Entry (import_entry.cpp)
    //
    // Up to 20 picked, dropped or opened files: staged off the GUI thread, then queued as one
    // batch. isImporting rises at once.
    void importFiles(const QList<QUrl>& urls);
    // Queues the entries waiting in the inbox and, while idle, reports the failed ones. False
    // when a staging task runs: the scan then runs once the last staging has ended.
    bool processPendingImports();
    // Makes every listed entry that is not queued pending again and scans.
    void retryPendingImports();
    // Deletes failed entries that are not queued and unfinished stagings (never while importing).
    void removeFailedCopies();
    // The inbox's entries, failed ones included; suppressed entries read as cancelled.
    Result<QList<IncomingDocumentInbox::Entry>, InboxAccessError> listEntries(const IncomingDocumentInbox& inbox) const;

    // Queue (import_queue.cpp)
    //
    // Queues the items not already queued (with the staging failures) as one batch; items of an
    // older generation are cancelled instead. Then runs the next batch.
    void enqueueBatch(const QList<ImportItem>& items, qint64 generation,
                      const QList<DocumentImportResult>& stagingErrors);
    // Starts the oldest batch of the current generation when no task holds the store's task;
    // lowers isImporting when nothing is left to do.
    void runNextBatch();

    // Starter books (included_books.cpp)
    //
    // Copies the interface language's two starter books into the library in the store's task,
    // like an import batch: nothing while isImporting; with `skipDelivered`, books recorded as
    // delivered are left out. Takes the pinned earlier sample documents out of the library on
    // the way. "includedBooks.v3.installed" is set only after a run without any failure.
    void deliverIncludedBooks(bool skipDelivered);
    // Start-up: a delivery with skipping unless the preferences say one already completed.
    void deliverIncludedBooksIfNeeded();

    // Authors (author_backfill.cpp)
    //
    // The running author backfill; not valid when none runs.
    const StoreOperation& authorBackfill() const { return m_authorBackfill; }
    // Fills in, in the background and one book at a time, the author of each record that has
    // none, from its managed copy; writes only while the record still has no author. Nothing is
    // reported.
    void startAuthorBackfill();
    void cancelAuthorBackfill() { m_authorBackfill.cancel(); }

Q_SIGNALS:
    void progressChanged();
    void resultsChanged();

private:
    struct ItemState;

    ImportStepServices stepServices();
    QCoro::Task<void> stageFiles(QList<QUrl> urls, qint64 generation);
    // Marks the entry cancelled in its inbox (or suppresses it in memory) and reports it.
    void cancelQueuedImport(const ImportItem& item);
    // The managed copy of `id`, when one lies in "Documents" with exactly the given bytes (a
    // copy of the same source left by an import or delivery that stopped before its record).
    QCoro::Task<std::optional<ManagedDocument>> replaceableLeftoverCopy(QUuid id, QString extension, QString sha256,
                                                                        qint64 byteCount);
    QCoro::Task<void> runBatch(ImportBatch batch, CancellationToken token);
    // Adds to a batch's results the failed entries still waiting in the inbox from earlier
    // imports (or found by a scan while the batch ran), each once: the panel and the message
    // list every file that needs attention, not only the batch's own.
    void appendWaitingFailures(QList<DocumentImportResult>& results) const;
    QCoro::Task<void> importItem(const ImportBatch& batch, qsizetype index, CancellationToken token,
                                 QList<DocumentImportResult>& results);
    QCoro::Task<Status<ImportStepError>> importItemSteps(const ImportBatch& batch, qsizetype index,
                                                         CancellationToken token, ItemState& state);
    // The delivery task's body: every failure is handled inside.
    QCoro::Task<void> installIncludedBooks(bool skipDelivered, qint64 generation, CancellationToken token);
    // Clears the store's task when it is still the task of `token`, then lets the queue go on.
    void endOperation(const CancellationToken& token);

    ImportsHost& m_host;
    ImportServices& m_services;
    Parts m_parts;
    ImportBookkeeping m_bookkeeping;
    StoreOperation m_authorBackfill;
    std::optional<DocumentImportProgress> m_progress;
    QList<DocumentImportResult> m_results;
};

} // namespace lumavoce
