/*
 * Holds the counts and queues that decide when an inbox scan may run and which entries reach a
 * batch. An entry enters at most one batch until its import ends, and a scan asked for during
 * staging is owed until the last staging ends.
 */
#include "library/store/imports/import_bookkeeping.h"

namespace lumavoce {

// With two stagings running and a scan owed, the first call leaves 1 and gives false; the second
// reaches 0 and gives true.
bool ImportBookkeeping::stagingEnded()
{
    --m_stagingCount;
    if (m_stagingCount != 0 || !m_scanPostponed)
        return false;
    m_scanPostponed = false;
    return true;
}

bool ImportBookkeeping::postponeScanWhileStaging()
{
    if (m_stagingCount == 0)
        return false;
    m_scanPostponed = true;
    return true;
}

void ImportBookkeeping::enqueue(const QList<ImportItem>& items, qint64 generation,
                                const QList<DocumentImportResult>& stagingErrors)
{
    QList<ImportItem> kept;
    for (const ImportItem& item : items) {
        if (m_queuedIDs.contains(item.entry.id))
            continue;
        m_queuedIDs.insert(item.entry.id);
        kept.append(item);
    }
    // Failures alone still make a batch, because running it is what reports them.
    if (!kept.isEmpty() || !stagingErrors.isEmpty())
        m_pendingBatches.append(ImportBatch{kept, generation, stagingErrors});
}

std::optional<ImportBatch> ImportBookkeeping::takeNextBatch()
{
    if (m_pendingBatches.isEmpty())
        return std::nullopt;
    return m_pendingBatches.takeFirst();
}

void ImportBookkeeping::markSuppressed(QList<IncomingDocumentInbox::Entry>& entries, const QString& cancelledText) const
{
    for (IncomingDocumentInbox::Entry& entry : entries)
        if (m_suppressedIDs.contains(entry.id))
            entry.lastError = cancelledText;
}

} // namespace lumavoce
