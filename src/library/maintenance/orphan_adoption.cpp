// Start-up: records for books that lost theirs but kept their managed copy.

#include "library/maintenance/start_up_repair.h"

#include "documents/managed_copy_digest_note.h"
#include "foundation/file_note.h"
#include "foundation/safe_file.h"
#include "library/model/model_context.h"
#include "library/storage/managed_storage.h"

#include <QRegularExpression>

namespace lumavoce {

namespace {

// The digest the import kept with the copy, when it is one (hexDigest's text).
std::optional<QString> importedDigest(const std::optional<SafeDirectory>& documents, const QString& managedFileName)
{
    static const QRegularExpression digestText(QStringLiteral("^[0-9a-f]{64}$"));
    if (!documents)
        return std::nullopt;
    std::optional<QString> digest = readFileNote(*documents, managedFileName, managedCopyDigestNote);
    if (!digest || !digestText.match(*digest).hasMatch())
        return std::nullopt;
    return digest;
}

} // namespace

Result<qsizetype, ModelStoreError> adoptOrphanedBooks(ModelContext& context, const QString& root,
                                                      const QList<OrphanedBook>& books)
{
    if (books.isEmpty())
        return qsizetype(0);
    std::optional<SafeDirectory> documents;
    if (auto folder = SafeDirectory::openRoot(root); folder) {
        if (auto opened = folder->openDirectory(documentsFolderName); opened)
            documents = std::move(*opened);
    }
    for (const OrphanedBook& book : books) {
        auto record = std::make_unique<DocumentRecord>(book.id, book.displayName, book.managedFileName, book.importedAt,
                                                       book.fileSizeBytes);
        // Versions of the plan the book has; an unreadable plan is built again when it opens.
        if (book.extractionVersion > 0)
            record->setExtractionVersion(book.extractionVersion);
        if (book.planVersion > 0)
            record->setPlanVersion(book.planVersion);
        record->setLastOpened(book.importedAt);
        // The first opening proves the copy against its import's digest before planning it.
        if (const std::optional<QString> digest = importedDigest(documents, book.managedFileName))
            record->setFingerprint(digest, std::nullopt);
        if (auto inserted = context.insert(std::move(record)); !inserted) {
            context.rollback();
            return inserted.failure();
        }
    }
    if (auto saved = context.save(); !saved) {
        context.rollback();
        return saved.failure();
    }
    return books.size();
}

} // namespace lumavoce
