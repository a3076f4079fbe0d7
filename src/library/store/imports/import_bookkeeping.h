#pragma once

// The bookkeeping of import work: the generation that a reset raises to make queued and running
// work stale, the staging tasks still copying into the inbox and the scan they postpone, the
// first-in, first-out queue of batches, the entries queued in some batch (never twice), the
// entries whose cancellation could not be recorded in their inbox, and the starter-book delivery
// that waits for the imports to end. It holds state only; LibraryImports runs the work.
//
// Threads: GUI thread only.

#include "library/store/imports/import_state.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace lumavoce {

class ImportBookkeeping {
public:
    // The generation of new work; it only grows.
    qint64 generation() const { return m_generation; }
    bool isCurrent(qint64 generation) const { return generation == m_generation; }
    // Makes every queued and running batch stale.
    void raiseGeneration() { ++m_generation; }

    // Staging tasks copying files into the inbox.
    qint64 stagingCount() const { return m_stagingCount; }
    void stagingStarted() { ++m_stagingCount; }
    // Gives whether the scan postponed while staging ran is owed now (and no longer owed after).
    bool stagingEnded();
    // True when staging runs: the scan is then owed and runs once the last staging ends.
    bool postponeScanWhileStaging();
    bool scanPostponed() const { return m_scanPostponed; }

    // Queues the items that are not queued yet as one batch of `generation` (which must be the
    // current one); a batch with neither items nor staging failures is left out.
    void enqueue(const QList<ImportItem>& items, qint64 generation, const QList<DocumentImportResult>& stagingErrors);
    // The oldest waiting batch, taken off the queue; none when the queue is empty.
    std::optional<ImportBatch> takeNextBatch();
    const QList<ImportBatch>& pendingBatches() const { return m_pendingBatches; }
    bool isQueued(const QUuid& id) const { return m_queuedIDs.contains(id); }
    const QSet<QUuid>& queuedIDs() const { return m_queuedIDs; }
    // The entry's import ended (done, failed or cancelled): it may be queued again.
    void finished(const QUuid& id) { m_queuedIDs.remove(id); }

    // Entries whose cancellation could not be recorded: they list as cancelled.
    void suppress(const QUuid& id) { m_suppressedIDs.insert(id); }
    void release(const QUuid& id) { m_suppressedIDs.remove(id); }
    void release(const QSet<QUuid>& ids) { m_suppressedIDs.subtract(ids); }
    const QSet<QUuid>& suppressedIDs() const { return m_suppressedIDs; }
    // Marks the suppressed entries of an inbox listing failed with `cancelledText`.
    void markSuppressed(QList<IncomingDocumentInbox::Entry>& entries, const QString& cancelledText) const;

    // A starter-book delivery waits for the imports to end while both flags hold.
    bool deferredIncludedBookDelivery() const { return m_deferredIncludedBookDelivery; }
    void setDeferredIncludedBookDelivery(bool value) { m_deferredIncludedBookDelivery = value; }

private:
    qint64 m_generation = 0;
    qint64 m_stagingCount = 0;
    bool m_scanPostponed = false;
    bool m_deferredIncludedBookDelivery = false;
    QSet<QUuid> m_suppressedIDs;
    QSet<QUuid> m_queuedIDs;
    QList<ImportBatch> m_pendingBatches;
};

} // namespace lumavoce
