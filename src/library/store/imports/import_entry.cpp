// How files reach the import queue: picked files, the scan of waiting inbox entries, the retry
// of pending imports and the removal of failed copies.

#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_maintenance.h"
#include "library/store/imports/library_imports.h"
#include "library/store/imports/detached_work.h"
#include "foundation/event_loop_yield.h"

#include <QPointer>

namespace lumavoce {

namespace {

// Inclusive: 20 files pass, while 21 refuse the whole selection before any is staged.
constexpr qsizetype maximumFilesPerSelection = 20;

const QString tooManyFilesText =
    QStringLiteral("Add up to 20 files at a time. No files from this selection were imported.");
const QString uncopiedFileText = QStringLiteral("This file could not be copied. Your original is unchanged.");
const QString scanFailureText = QStringLiteral(
    "Pending shared files could not be checked. Their copies were retained; try again after freeing storage.");
const QString retryFailureText = QStringLiteral("Pending imports could not be retried. Their copies were retained.");
// Compared with the count that importItem records before it runs any step, so two unfinished
// starts are allowed and a third is not.
constexpr int maximumUnfinishedImportAttempts = 2;
const QString unfinishedImportText =
    QStringLiteral("This import stopped twice before it could finish, so Lumavoce will not start it again by itself. "
                   "Retry to import it again; the original file is unchanged.");
const QString removalWhileImportingText =
    QStringLiteral("Wait for the current import to finish before removing failed copies.");

// Each picked URL ends in exactly one list: three URLs with one refused give two items and one
// failure.
struct StagedFiles {
    QList<ImportItem> items;
    QList<DocumentImportResult> failures;
};

// Blocking: copies each picked file into the inbox (each accept takes the inbox's lock itself).
StagedFiles stageIntoInbox(const IncomingDocumentInbox& target, const QList<QUrl>& urls)
{
    StagedFiles staged;
    for (const QUrl& url : urls) {
        auto accepted = inbox::accept(target, url);
        if (accepted) {
            staged.items.append(ImportItem{target, *accepted});
            continue;
        }
        // Errors that are not inbox errors have no message of their own and fall back to the
        // general text.
        const std::optional<InboxError> refusal = inboxErrorOf(accepted.error());
        staged.failures.append(
            DocumentImportResult{QUuid::createUuid(), url.fileName(), std::nullopt,
                                 refusal ? IncomingDocumentInbox::message(*refusal) : uncopiedFileText});
    }
    return staged;
}

// "Share" is another desktop's word: here the originals are imported again.
QString removalText(qint64 removed, bool complete)
{
    if (complete)
        return QStringLiteral("Removed ") + QString::number(removed)
            + QStringLiteral(" failed or incomplete local copy/copies. Original files and your Library are "
                             "unchanged. To try again, import the originals once more.");
    return QStringLiteral("Removed ") + QString::number(removed)
        + QStringLiteral(" failed or incomplete local copy/copies; some could not be safely removed and were "
                         "retained. Original files and your Library are unchanged.");
}

} // namespace

void LibraryImports::importFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    if (urls.size() > maximumFilesPerSelection) {
        m_host.setMessage(tooManyFilesText);
        return;
    }
    // Taken now, so that a reset before the coroutine resumes, or while it copies, makes this
    // selection stale.
    const qint64 generation = m_bookkeeping.generation();
    // Results of an import still under way stay on screen.
    if (!m_host.isImporting())
        setResults({});
    // Counted before the coroutine yields, so that a scan requested in between is already
    // postponed. stageFiles must balance it with one stagingEnded on each path where this object
    // survives.
    m_bookkeeping.stagingStarted();
    m_host.setIsImporting(true);
    m_host.setMessage(std::nullopt);
    [[maybe_unused]] auto staging = stageFiles(urls, generation);
}

// The parameters are taken by value because the coroutine outlives the call that starts it. After
// each wait the object may be gone, so `weak` is tested before any member is touched.
QCoro::Task<void> LibraryImports::stageFiles(QList<QUrl> urls, qint64 generation)
{
    const QPointer<LibraryImports> weak(this);
    EventLoopYield started;
    co_await started;
    if (!weak)
        co_return;
    if (m_parts.stagingObserver) {
        auto observed = m_parts.stagingObserver();
        co_await std::move(observed);
        if (!weak)
            co_return;
    }

    bool scanOwed = false;
    if (m_bookkeeping.isCurrent(generation)) {
        // The worker gets its own copies of the inbox and the URLs, since it may still be running
        // after this object is destroyed.
        auto staging = runDetached([target = m_parts.localInbox, urls] { return stageIntoInbox(target, urls); });
        StagedFiles staged = co_await std::move(staging);
        if (!weak)
            co_return;
        // Must come before enqueueBatch: with nothing left to run, runNextBatch keeps the
        // importing state on while the staging count is above zero. If a reset came during the
        // copying, enqueueBatch cancels the staged items instead of queueing them.
        scanOwed = m_bookkeeping.stagingEnded();
        enqueueBatch(staged.items, generation, staged.failures);
    } else {
        // The reading history was reset before staging began: nothing is staged or reported.
        scanOwed = m_bookkeeping.stagingEnded();
        // Nothing was queued, but this call still lets the importing state that importFiles set go
        // off.
        runNextBatch();
    }

    // Runs after the staged items are queued, so the scan recognises their ids and does not queue
    // them a second time.
    if (scanOwed)
        processPendingImports();
}

// Gives false only when the scan was postponed; a listing that failed still counts as a scan and
// gives true.
bool LibraryImports::processPendingImports()
{
    if (m_bookkeeping.postponeScanWhileStaging())
        return false;
    auto listed = listEntries(m_parts.localInbox);
    if (!listed) {
        m_host.setMessage(scanFailureText);
        return true;
    }
    QList<DocumentImportResult> failed;
    QList<ImportItem> pending;
    const InboxFiles& files = m_services.importSteps().inboxFiles();
    for (IncomingDocumentInbox::Entry entry : std::as_const(*listed)) {
        // An import that launches twice began and never finished is not begun a third time by
        // itself (it may be what stops the application): it waits as failed for a Retry.
        if (!entry.lastError && !m_bookkeeping.isQueued(entry.id)) {
            auto attempts = underInboxLock(
                m_parts.localInbox, [&](const QString& root) { return inbox::importAttempts(root, entry.id, files); });
            // If the count cannot be read, the entry stays pending.
            if (attempts && *attempts >= maximumUnfinishedImportAttempts) {
                // Even if this cannot be saved, the lastError set below keeps the entry out of
                // this scan's batch.
                [[maybe_unused]] auto recorded = underInboxLock(m_parts.localInbox, [&](const QString& root) {
                    return inbox::recordFailure(root, entry.id, unfinishedImportText, files);
                });
                entry.lastError = unfinishedImportText;
            }
        }
        if (entry.lastError)
            failed.append(DocumentImportResult{QUuid::createUuid(), entry.filename, std::nullopt, entry.lastError});
        else
            pending.append(ImportItem{m_parts.localInbox, entry});
    }
    // While an import runs its results stay on screen; runBatch adds the waiting failures when it
    // ends.
    if (!failed.isEmpty() && !m_host.isImporting()) {
        setResults(failed);
        m_host.setMessage(
            QString::number(failed.size())
            + QStringLiteral(
                " pending file(s) could not be added. Retry pending imports after resolving the reported issue."));
    }
    // Called even with no pending entries, since it also starts waiting batches and refreshes the
    // importing state.
    enqueueBatch(pending, m_bookkeeping.generation(), {});
    return true;
}

Result<QList<IncomingDocumentInbox::Entry>, InboxAccessError> LibraryImports::listEntries(
    const IncomingDocumentInbox& inbox) const
{
    const InboxFiles& files = m_services.importSteps().inboxFiles();
    auto listed = underInboxLock(inbox, [&](const QString& root) { return inbox::pendingEntries(root, true, files); });
    if (!listed)
        return listed;
    // An entry whose cancellation could not be saved would otherwise list as pending and be
    // imported after all.
    m_bookkeeping.markSuppressed(*listed, cancelledText);
    return listed;
}

void LibraryImports::retryPendingImports()
{
    auto listed = listEntries(m_parts.localInbox);
    if (!listed) {
        m_host.setMessage(retryFailureText);
        return;
    }
    QSet<QUuid> retried;
    // Entries in a batch are left out, so a retry does not disturb work already waiting or
    // running.
    for (const IncomingDocumentInbox::Entry& entry : std::as_const(*listed))
        if (!m_bookkeeping.isQueued(entry.id))
            retried.insert(entry.id);
    const InboxFiles& files = m_services.importSteps().inboxFiles();
    auto cleared = underInboxLock(m_parts.localInbox, [&](const QString& root) {
        return inbox::clearFailures(root, std::optional<QSet<QUuid>>(retried), files);
    });
    if (!cleared) {
        m_host.setMessage(retryFailureText);
        return;
    }
    // Released only once the failures are cleared; had that failed, the cancelled entries must go
    // on listing as cancelled.
    m_bookkeeping.release(retried);
    setResults({});
    processPendingImports();
}

// Each removal takes the inbox lock separately, and the first error ends the run. If the third
// removal fails, the message reports 2 removed and says that some copies were retained.
void LibraryImports::removeFailedCopies()
{
    if (m_host.isImporting()) {
        m_host.setMessage(removalWhileImportingText);
        return;
    }
    qint64 removed = 0;
    // Captures the count by reference, so the message tells how many were removed up to the moment
    // of stopping.
    const auto stopped = [&] { m_host.setMessage(removalText(removed, false)); };
    auto listed = listEntries(m_parts.localInbox);
    if (!listed)
        return stopped();
    const InboxFiles& files = m_services.importSteps().inboxFiles();
    for (const IncomingDocumentInbox::Entry& entry : std::as_const(*listed)) {
        // Entries without an error are still waiting to be imported and keep their copies.
        if (!entry.lastError || m_bookkeeping.isQueued(entry.id))
            continue;
        auto deleted =
            underInboxLock(m_parts.localInbox, [&](const QString& root) { return inbox::remove(root, entry, files); });
        if (!deleted)
            return stopped();
        m_bookkeeping.release(entry.id);
        ++removed;
    }
    // A second pass for failed copies that the loop over listed entries did not remove; two
    // entries and one leftover are reported as 3.
    auto leftovers =
        underInboxLock(m_parts.localInbox, [&](const QString& root) { return inbox::removeFailed(root, files); });
    if (!leftovers)
        return stopped();
    removed += *leftovers;
    setResults({});
    m_host.setMessage(removalText(removed, true));
}

} // namespace lumavoce
