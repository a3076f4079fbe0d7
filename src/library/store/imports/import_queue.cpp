// The import queue and the batch task that turns staged inbox entries into library books.

#include "library/inbox/inbox_maintenance.h"
#include "library/model/model_context.h"
#include "library/store/imports/library_imports.h"
#include "foundation/digest.h"
#include "foundation/event_loop_yield.h"
#include "foundation/safe_file.h"
#include "library/store/imports/detached_work.h"
#include "library/store/imports/managed_copy_check.h"

#include <QPointer>

#include <algorithm>

namespace lumavoce {

namespace {

const QString alreadyInLibraryReceiptText =
    QStringLiteral("Already in Library; its pending delivery receipt could not be cleared.");
const QString refreshFailureText = QStringLiteral("The document was saved, but the library could not refresh. Close "
                                                  "and reopen Lumavoce to try again; the managed copy was preserved.");
const QString cancelledCopyLeftText = QStringLiteral("The import was cancelled, but an app-owned recovery copy could "
                                                     "not be removed. Lumavoce will secure it on the next launch.");
const QString recoveryCopyMayRemainText =
    QStringLiteral(" An app-owned recovery copy may remain until Lumavoce next launches.");
const QString cancellationNotSavedText = QStringLiteral(
    "Import stopped, but its pending-copy cancellation could not be saved. Keep Lumavoce open and retry or remove "
    "the pending copy after freeing storage. Original files are unchanged.");

DocumentImportResult importResult(const QString& filename, std::optional<QUuid> documentID,
                                  std::optional<QString> error)
{
    return DocumentImportResult{QUuid::createUuid(), filename, documentID, std::move(error)};
}

QString batchSummary(const QList<DocumentImportResult>& results, const QList<DocumentImportResult>& failures)
{
    const auto added = std::count_if(results.cbegin(), results.cend(),
                                     [](const DocumentImportResult& result) { return result.documentID.has_value(); });
    QStringList lines;
    for (const DocumentImportResult& failure : failures)
        lines.append(failure.filename + QStringLiteral(": ") + *failure.error);
    return QStringLiteral("Added ") + QString::number(added) + QStringLiteral(" file(s). ")
        + QString::number(failures.size()) + QStringLiteral(" could not finish: ") + lines.join(u'\n');
}

// A checkpoint of the batch: cancelled, or its generation is no longer the current one.
Status<ImportStepError> importCheckpoint(const ImportBookkeeping& imports, const ImportBatch& batch,
                                         const CancellationToken& token)
{
    if (token.isCancelled() || !imports.isCurrent(batch.generation))
        return fail(ImportStepError(CancellationError{}));
    return success();
}

} // namespace

struct LibraryImports::ItemState {
    std::optional<ManagedDocument> copy;
    bool saved = false;
};

void LibraryImports::enqueueBatch(const QList<ImportItem>& items, qint64 generation,
                                  const QList<DocumentImportResult>& stagingErrors)
{
    if (m_bookkeeping.isCurrent(generation)) {
        m_bookkeeping.enqueue(items, generation, stagingErrors);
    } else {
        // Staged under a generation that a reset has ended: kept in the inbox, reported as
        // cancelled; the staging failures of that selection are no longer of interest.
        for (const ImportItem& item : items)
            cancelQueuedImport(item);
    }
    runNextBatch();
}

QCoro::Task<std::optional<ManagedDocument>> LibraryImports::replaceableLeftoverCopy(QUuid id, QString extension,
                                                                                    QString sha256, qint64 byteCount)
{
    ManagedDocument leftover;
    leftover.id = id;
    leftover.localURL = QUrl::fromLocalFile(m_parts.root + u'/' + documentsFolderName + u'/'
                                            + id.toString(QUuid::WithoutBraces).toLower() + u'.' + extension);
    auto checking = runDetached([path = leftover.localURL.toLocalFile(), byteCount] {
        return digestFile(path, {.maxBytes = byteCount, .sha256 = true});
    });
    auto digest = co_await std::move(checking);
    if (!digest || hexDigest(digest->sha256) != sha256)
        co_return std::nullopt;
    co_return leftover;
}

void LibraryImports::runNextBatch()
{
    // The task in `operation` calls this again when it ends.
    if (m_host.runningOperation().isValid())
        return;
    while (true) {
        std::optional<ImportBatch> next = m_bookkeeping.takeNextBatch();
        if (!next) {
            m_host.setIsImporting(m_bookkeeping.stagingCount() > 0);
            if (!m_host.isImporting())
                setProgress(std::nullopt);
            return;
        }
        ImportBatch batch = std::move(*next);
        if (m_bookkeeping.isCurrent(batch.generation)) {
            m_host.setIsImporting(true);
            const QPointer<LibraryImports> weak(this);
            m_host.runningOperation() = StoreOperation::start(
                [weak, batch = std::move(batch)](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
                    // Starts from the event loop, once `operation` holds this task.
                    EventLoopYield started;
                    co_await started;
                    if (weak) {
                        auto running = weak->runBatch(batch, token);
                        co_await std::move(running);
                    }
                    co_return success();
                });
            return;
        }
        for (const ImportItem& item : std::as_const(batch.items))
            cancelQueuedImport(item);
    }
}

void LibraryImports::cancelQueuedImport(const ImportItem& item)
{
    const InboxFiles& files = m_services.importSteps().inboxFiles();
    auto marked = underInboxLock(item.inbox,
                                 [&](const QString& root) { return inbox::markCancelled(root, item.entry.id, files); });
    if (!marked) {
        m_bookkeeping.suppress(item.entry.id);
        m_host.setMessage(cancellationNotSavedText);
    }
    QList<DocumentImportResult> results = m_results;
    results.append(importResult(item.entry.filename, std::nullopt, cancelledText));
    setResults(results);
    m_bookkeeping.finished(item.entry.id);
}

ImportStepServices LibraryImports::stepServices()
{
    return ImportStepServices{*m_parts.importer, m_parts.extractor, m_parts.authorMetadata,
                              m_parts.context,   m_parts.root,      [this] { return m_host.reloadDocuments(); }};
}

void LibraryImports::endOperation(const CancellationToken& token)
{
    if (m_host.runningOperation().token() == token)
        m_host.runningOperation() = StoreOperation();
    runNextBatch();
}

QCoro::Task<void> LibraryImports::runBatch(ImportBatch batch, CancellationToken token)
{
    const QPointer<LibraryImports> weak(this);
    QList<DocumentImportResult> results = m_results + batch.stagingErrors;
    for (qsizetype index = 0; index < batch.items.size(); ++index) {
        auto item = importItem(batch, index, token, results);
        co_await std::move(item);
        if (!weak)
            co_return;
    }

    const bool cancelled = token.isCancelled();
    if (!cancelled && m_bookkeeping.isCurrent(batch.generation)) {
        appendWaitingFailures(results);
        setResults(results);
    }
    QList<DocumentImportResult> failures;
    for (const DocumentImportResult& result : std::as_const(results))
        if (result.error)
            failures.append(result);
    // A generation change still reports the failures met before it.
    if (!cancelled && !failures.isEmpty())
        m_host.setMessage(results.size() == 1 ? *results.first().error : batchSummary(results, failures));

    endOperation(token);
}

void LibraryImports::appendWaitingFailures(QList<DocumentImportResult>& results) const
{
    auto listed = listEntries(m_parts.localInbox);
    if (!listed)
        return;
    for (const IncomingDocumentInbox::Entry& entry : std::as_const(*listed)) {
        if (!entry.lastError || m_bookkeeping.isQueued(entry.id))
            continue;
        const bool listedAlready =
            std::any_of(results.cbegin(), results.cend(), [&](const DocumentImportResult& result) {
                return result.filename == entry.filename && result.error == entry.lastError;
            });
        if (!listedAlready)
            results.append(DocumentImportResult{QUuid::createUuid(), entry.filename, std::nullopt, entry.lastError});
    }
}

QCoro::Task<void> LibraryImports::importItem(const ImportBatch& batch, qsizetype index, CancellationToken token,
                                             QList<DocumentImportResult>& results)
{
    const QPointer<LibraryImports> weak(this);
    const ImportItem& item = batch.items.at(index);
    const QUuid id = item.entry.id;
    const qint64 staged = batch.stagingErrors.size();
    ImportStepServices services = stepServices();
    setProgress(DocumentImportProgress{staged + index, staged + batch.items.size(), item.entry.filename});

    if (token.isCancelled() || !m_bookkeeping.isCurrent(batch.generation)) {
        cancelQueuedImport(item);
        co_return;
    }

    // An entry left behind after its record was saved: only the entry goes.
    const auto existing = std::find_if(m_host.documents().cbegin(), m_host.documents().cend(),
                                       [&](const DocumentRecord* record) { return record->id() == id; });
    if (existing != m_host.documents().cend()) {
        const QUuid documentID = (*existing)->id();
        const bool removed = m_services.importSteps().removeEntry(services, item).hasValue();
        results.append(importResult(item.entry.filename, documentID,
                                    removed ? std::nullopt : std::optional<QString>(alreadyInLibraryReceiptText)));
        m_bookkeeping.finished(id);
        co_return;
    }

    {
        // Counted before anything runs: an import that a stopped process never finished shows
        // in the entry at the next launch (see processPendingImports).
        const InboxFiles& files = m_services.importSteps().inboxFiles();
        [[maybe_unused]] auto counted = underInboxLock(
            item.inbox, [&](const QString& root) { return inbox::recordImportAttempt(root, id, files); });
    }

    ItemState state;
    auto steps = importItemSteps(batch, index, token, state);
    const Status<ImportStepError> outcome = co_await std::move(steps);
    if (!weak)
        co_return;

    if (outcome) {
        results.append(importResult(item.entry.filename, id, std::nullopt));
    } else if (token.isCancelled() || isImportCancellation(outcome.error())) {
        if (!state.saved) {
            cancelQueuedImport(item);
            if (state.copy) {
                auto removal = m_services.importSteps().removeFailedFiles(services, *state.copy);
                const bool removed = co_await std::move(removal);
                if (!weak)
                    co_return;
                if (!removed)
                    m_host.setMessage(cancelledCopyLeftText);
            }
        }
        // A saved book stays as it is; its entry is found again by the next scan.
    } else {
        if (state.saved) {
            m_host.setMessage(refreshFailureText);
        } else if (!state.copy) {
            m_host.setMessage(importFailureMessage(outcome.error()));
        } else {
            auto removal = m_services.importSteps().removeFailedFiles(services, *state.copy);
            const bool removed = co_await std::move(removal);
            if (!weak)
                co_return;
            m_host.setMessage(importFailureMessage(outcome.error())
                              + (removed ? QString() : recoveryCopyMayRemainText));
        }
        const QString text = m_host.message().value_or(QString());
        results.append(importResult(item.entry.filename, state.saved ? std::optional<QUuid>(id) : std::nullopt, text));
        if (!state.saved) {
            const InboxFiles& files = m_services.importSteps().inboxFiles();
            // The entry keeps its copy either way; a lost failure text only makes it look pending.
            [[maybe_unused]] auto recorded = underInboxLock(
                item.inbox, [&](const QString& root) { return inbox::recordFailure(root, id, text, files); });
        }
    }
    m_bookkeeping.finished(id);
}

QCoro::Task<Status<ImportStepError>> LibraryImports::importItemSteps(const ImportBatch& batch, qsizetype index,
                                                                     CancellationToken token, ItemState& state)
{
    const QPointer<LibraryImports> weak(this);
    const ImportItem item = batch.items.at(index);
    ImportSteps& steps = m_services.importSteps();
    ImportStepServices services = stepServices();
    const auto gone = [] { return fail(ImportStepError(CancellationError{})); };

    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    auto verification = steps.verify(services, item);
    auto verified = co_await std::move(verification);
    if (!weak)
        co_return gone();
    if (!verified)
        co_return fail(verified.error());
    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    // A managed copy of this very entry, left by an import that stopped before its record was
    // saved, is replaced: the inbox still holds the proven bytes. Anything else in its place is
    // kept, and the copy step refuses to overwrite it.
    auto leftover =
        replaceableLeftoverCopy(item.entry.id, item.entry.fileExtension, item.entry.sha256, item.entry.byteCount);
    auto previous = co_await std::move(leftover);
    if (!weak)
        co_return gone();
    if (previous) {
        auto removal = steps.removeFailedFiles(services, *previous);
        co_await std::move(removal);
        if (!weak)
            co_return gone();
    }

    auto copying = steps.copy(services, item, *verified);
    auto copied = co_await std::move(copying);
    if (!weak)
        co_return gone();
    if (!copied)
        co_return fail(copied.error());
    state.copy = *copied;
    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    // What a PDF's pages tell the reader's presentation is measured while they are read.
    std::shared_ptr<PDFMeasuredLayout> layout;
    if (state.copy->kind() == ManagedDocumentKind::pdf)
        layout = std::make_shared<PDFMeasuredLayout>();
    auto extraction = steps.extract(services, *state.copy, token, layout);
    auto extracted = co_await std::move(extraction);
    if (!weak)
        co_return gone();
    if (!extracted)
        co_return fail(extracted.error());

    auto planning = steps.plan(services, std::move(*extracted));
    auto planned = co_await std::move(planning);
    if (!weak)
        co_return gone();
    if (!planned)
        co_return fail(planned.error());
    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    // The plan cache, the kept layout and the author do not depend on one another: the layout
    // and the author are worked out on their own workers while the plan is written here. Both
    // are awaited whatever the write gives, so that nothing is still writing beside a failed
    // import's files when they are removed.
    const ManagedDocument& copy = *state.copy;
    std::optional<QCoro::Task<bool>> keeping;
    if (layout && !layout->pages.empty()) {
        // Kept beside the plan, so that the first opening reads no page; whether or not it could
        // be kept, the import goes on.
        keeping.emplace(m_parts.presentationBuilder.keepMeasuredLayout(copy, *planned, std::move(layout)));
    }
    auto lookup = steps.author(services, copy, token);
    const Status<ImportStepError> written = steps.writePlan(services, *planned);
    if (keeping) {
        co_await std::move(*keeping);
        if (!weak)
            co_return gone();
    }
    const std::optional<QString> author = co_await std::move(lookup);
    if (!weak)
        co_return gone();
    if (!written)
        co_return written;

    auto record = std::make_unique<DocumentRecord>(copy.id, copy.displayName, copy.localURL.fileName(), copy.importedAt,
                                                   copy.fileSizeBytes);
    // The copier proved the copy's bytes against the entry's digest.
    record->setFingerprint(item.entry.sha256, managedCopyModifiedAt(copy.localURL.toLocalFile()));
    record->setAuthor(author);
    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    auto inserted = m_parts.context.insert(std::move(record));
    if (!inserted)
        co_return fail(ImportStepError(inserted.error()));
    if (auto saved = steps.save(services); !saved) {
        m_parts.context.rollback();
        co_return saved;
    }
    state.saved = true;

    if (auto reloaded = steps.reload(services); !reloaded)
        co_return reloaded;
    if (auto passed = importCheckpoint(m_bookkeeping, batch, token); !passed)
        co_return passed;

    // Removing the entry commits the import.
    co_return steps.removeEntry(services, item);
}

} // namespace lumavoce
