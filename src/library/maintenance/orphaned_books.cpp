// Books whose record is gone but whose managed copy and plan cache remain, and the identifiers
// the inbox still holds.

#include "library/maintenance/start_up_maintenance.h"

#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"

#include <QDir>

namespace lumavoce {

namespace {

// Long enough for any title a library row shows.
constexpr qsizetype maximumRebuiltTitleCharacters = 120;

QString untitled(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".epub")) ? QStringLiteral("Untitled EPUB") : QStringLiteral("Untitled PDF");
}

// The plan's first heading, on one line; empty when it has none.
QString headingTitle(const ReadingPlan& plan)
{
    for (const ReadingSegment& segment : plan.segments) {
        if (segment.role != ReadingStructuralRole::heading)
            continue;
        const QString title = segment.sourceText.simplified();
        if (!title.isEmpty())
            return title.left(maximumRebuiltTitleCharacters).trimmed();
    }
    return {};
}

} // namespace

Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root, const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles)
{
    auto contents = listDataFolder(root);
    if (!contents)
        return contents.failure();
    return findOrphanedBooks(root, *contents, known, inboxIDs, titles);
}

Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root,
                                                                   const DataFolderContents& contents,
                                                                   const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles)
{
    QList<OrphanedBook> found;
    if (!contents.managedFileNames)
        return found;
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(ManagedStorageError(rootFolder.error()));
    QSet<QUuid> planned;
    for (const PlanCacheEntry& plan : contents.planCaches)
        planned.insert(plan.documentID);
    // Only the copies found in the listing are looked at; a folder gone since has none to give.
    auto folder = rootFolder->openDirectory(documentsFolderName);
    if (!folder)
        return fail(ManagedStorageError(folder.error()));
    for (const QString& name : *contents.managedFileNames) {
        const auto id = documentIDFromManagedFileName(name);
        if (!id || known.contains(*id) || inboxIDs.contains(*id) || (!planned.contains(*id) && !titles.contains(*id)))
            continue;
        auto attributes = folder->itemAttributes(name);
        if (!attributes || !*attributes)
            continue;
        OrphanedBook book;
        book.id = *id;
        book.managedFileName = name;
        book.fileSizeBytes = (*attributes)->size;
        book.importedAt =
            QDateTime::fromMSecsSinceEpoch((*attributes)->identity.modifiedNanoseconds / 1000000, Qt::UTC);
        // An unreadable plan still marks a book; opening it plans it again.
        if (auto plan = readReadingPlanCache(*rootFolder, *id); plan && plan->documentID == *id) {
            book.displayName = headingTitle(*plan);
            book.extractionVersion = plan->extractionVersion;
            book.planVersion = plan->planVersion;
        }
        if (titles.contains(*id))
            book.displayName = titles.value(*id);
        if (book.displayName.isEmpty())
            book.displayName = untitled(name);
        found.append(book);
    }
    return found;
}

QSet<QUuid> inboxEntryIDs(const QString& inboxFolder)
{
    static const QString cancelled = QStringLiteral(".cancelled");
    static const QString staging = QStringLiteral(".staging");
    QSet<QUuid> ids;
    const QStringList names = QDir(inboxFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (QString name : names) {
        if (name.endsWith(cancelled))
            name.chop(cancelled.size());
        else if (name.startsWith(u'.') && name.endsWith(staging))
            name = name.mid(1).chopped(staging.size());
        const QUuid id = QUuid::fromString(name);
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

} // namespace lumavoce
