// Start-up: records for books that lost theirs but kept their managed copy.

#include "library/store/app_store.h"

namespace lumavoce {

Result<qsizetype, ModelStoreError> AppStore::adoptOrphanedBooks(const QList<OrphanedBook>& books)
{
    if (books.isEmpty())
        return qsizetype(0);
    for (const OrphanedBook& book : books) {
        auto record = std::make_unique<DocumentRecord>(book.id, book.displayName, book.managedFileName, book.importedAt,
                                                       book.fileSizeBytes);
        // Versions of the plan the book has; an unreadable plan is built again when it opens.
        if (book.extractionVersion > 0)
            record->setExtractionVersion(book.extractionVersion);
        if (book.planVersion > 0)
            record->setPlanVersion(book.planVersion);
        record->setLastOpened(book.importedAt);
        if (auto inserted = m_context->insert(std::move(record)); !inserted) {
            m_context->rollback();
            return inserted.failure();
        }
    }
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return saved.failure();
    }
    addStartupNotice(rebuiltBooksMessage(books.size()));
    if (auto loaded = reloadDocuments(); !loaded)
        return loaded.failure();
    return books.size();
}

} // namespace lumavoce
