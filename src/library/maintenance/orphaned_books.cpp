// Books whose record is gone but whose managed copy remains, and the identifiers the inbox still
// holds.

#include "library/maintenance/start_up_maintenance.h"

#include "documents/managed_document.h"
#include "foundation/file_note.h"
#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"

#include <QDir>

namespace lumavoce {

namespace {

// Long enough for any title a library row shows; the import's own titles are shorter.
constexpr qsizetype maximumAdoptedTitleCharacters = 240;

QString untitled(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".epub")) ? QStringLiteral("Untitled EPUB") : QStringLiteral("Untitled PDF");
}

// On one line and within the length a row shows; empty when nothing is left.
QString usableTitle(const std::optional<QString>& title)
{
    if (!title)
        return {};
    return title->simplified().left(maximumAdoptedTitleCharacters).trimmed();
}

} // namespace

Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(const QString& root, const QSet<QUuid>& known,
                                                                   const QSet<QUuid>& inboxIDs,
                                                                   const QHash<QUuid, QString>& titles,
                                                                   const DocumentOwnTitle& ownTitle)
{
    auto contents = listDataFolder(root);
    if (!contents)
        return contents.failure();
    return findOrphanedBooks(root, *contents, known, inboxIDs, titles, ownTitle);
}

Result<QList<OrphanedBook>, ManagedStorageError> findOrphanedBooks(
    const QString& root, const DataFolderContents& contents, const QSet<QUuid>& known, const QSet<QUuid>& inboxIDs,
    const QHash<QUuid, QString>& titles, const DocumentOwnTitle& ownTitle)
{
    QList<OrphanedBook> found;
    if (!contents.managedFileNames)
        return found;
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(ManagedStorageError(rootFolder.error()));
    // Only the copies found in the listing are looked at; a folder gone since has none to give.
    auto folder = rootFolder->openDirectory(documentsFolderName);
    if (!folder)
        return fail(ManagedStorageError(folder.error()));
    const QString folderPath = root + u'/' + documentsFolderName;
    for (const QString& name : *contents.managedFileNames) {
        const auto id = documentIDFromManagedFileName(name);
        if (!id || known.contains(*id) || inboxIDs.contains(*id))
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
        // An unreadable plan still leaves a book; opening it plans it again.
        if (auto plan = readReadingPlanCache(*rootFolder, *id); plan && plan->documentID == *id) {
            book.extractionVersion = plan->extractionVersion;
            book.planVersion = plan->planVersion;
        }
        book.displayName = usableTitle(titles.value(*id));
        if (book.displayName.isEmpty())
            book.displayName = usableTitle(readFileNote(*folder, name, managedCopyTitleNote));
        if (book.displayName.isEmpty() && ownTitle)
            book.displayName = usableTitle(ownTitle(folderPath + u'/' + name));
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
