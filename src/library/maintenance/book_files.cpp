/*
 * Moves a book's managed copy and plan cache into a parking folder of its own, from which they are
 * either put back or deleted for good, and deletes reading caches directly when no parking is
 * wanted. prepareParking must come first: it makes the folder and records which files exist, and
 * parkBook acts on that record. After that, either rollBackParking or removeParkedBook ends the
 * sequence. The moves use paths relative to the data folder and never replace an existing file.
 */
#include "library/maintenance/book_files.h"

#include "planning/model/reading_plan_json.h"
#include "reader/builder/pdf_layout_cache.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace lumavoce {

namespace {

// parkBook relies on pendingRemovalFolder having made a folder of exactly this name, so the two
// spellings must stay the same.
QString lowerID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString parkedFolder(const QUuid& id)
{
    return pendingRemovalFolderName + u'/' + lowerID(id) + u'/';
}

QString parkedCopy(const ParkedBook& book)
{
    // Only the extension survives parking: "Notes.PDF" is parked as "document.pdf". Moving it back
    // therefore needs the original name held in the ParkedBook.
    return parkedFolder(book.id) + QStringLiteral("document.") + QFileInfo(book.copyName).suffix().toLower();
}

QString parkedCache(const ParkedBook& book)
{
    return parkedFolder(book.id) + QStringLiteral("reading.json");
}

QString copyPath(const ParkedBook& book)
{
    return documentsFolderName + u'/' + book.copyName;
}

// Whether `name` is listed in `folder`, and then an owned regular file; none when the listing
// fails or it is something else.
std::optional<bool> ownedIfPresent(const QString& name, const QString& folder)
{
    // The ownership check runs only for a listed name, so an absent file gives false and not none.
    auto present = ManagedStorage::directoryListingContains(name, folder);
    if (!present || (*present && !ManagedStorage::isOwnedRegularFile(folder + u'/' + name, folder)))
        return std::nullopt;
    return *present;
}

} // namespace

std::optional<ParkedBook> prepareParking(const ManagedStorage& storage, const QUuid& id, const QString& copyName)
{
    if (!storage.checkManagedRoot() || !storage.documentsDirectory(false))
        return std::nullopt;
    ParkedBook book{id, copyName};
    const auto copyPresent = ownedIfPresent(copyName, storage.root() + u'/' + documentsFolderName);
    if (!copyPresent)
        return std::nullopt;
    const auto cachePresent = ownedIfPresent(readingPlanCacheFileName(id), storage.root());
    if (!cachePresent)
        return std::nullopt;
    // Made last, so that a book failing a check above leaves no new parking folder behind.
    if (!storage.pendingRemovalFolder(id))
        return std::nullopt;
    book.copyPresent = *copyPresent;
    book.cachePresent = *cachePresent;
    return book;
}

bool parkBook(const SafeDirectory& root, const ParkedBook& book)
{
    // A file recorded as absent is skipped, since renaming it would fail. When the cache's move
    // fails, the copy has already been parked, so false can mean a half-done move that needs
    // rolling back.
    if (book.copyPresent && !root.renameNoReplace(copyPath(book), parkedCopy(book)))
        return false;
    return !book.cachePresent || root.renameNoReplace(readingPlanCacheFileName(book.id), parkedCache(book));
}

// Tries both moves whatever parkBook managed, and ignores their results: a file that was never
// parked has nothing to rename, and one already at its old place is not overwritten.
void rollBackParking(const SafeDirectory& root, const ParkedBook& book)
{
    (void)root.renameNoReplace(parkedCopy(book), copyPath(book));
    (void)root.renameNoReplace(parkedCache(book), readingPlanCacheFileName(book.id));
    // AT_REMOVEDIR removes only an empty folder, so a file that could not be moved back keeps its
    // parking folder.
    auto parking = root.openDirectory(pendingRemovalFolderName);
    if (!parking)
        return;
    (void)root.operations().unlink(parking->descriptor(), QFile::encodeName(lowerID(book.id)).constData(),
                                   AT_REMOVEDIR);
}

bool removeParkedBook(const QString& root, const QUuid& id, const FileOperations& operations)
{
    auto folder = SafeDirectory::openRoot(root);
    if (!folder)
        return false;
    folder->setOperations(operations);
    auto parking = folder->openDirectory(pendingRemovalFolderName);
    if (!parking)
        return false;
    auto book = parking->openDirectory(lowerID(id));
    if (!book)
        return false;
    auto entries = book->entries();
    if (!entries)
        return false;
    // Stops at the first file that stays; the folder must be empty before the final call can
    // remove it.
    for (const QString& entry : std::as_const(*entries))
        if (!book->removeFile(entry))
            return false;
    return operations.unlink(parking->descriptor(), QFile::encodeName(lowerID(id)).constData(), AT_REMOVEDIR) == 0;
}

bool removeKeptPageLayouts(const SafeDirectory& root, const QUuid& id)
{
    return removePDFLayoutCache(root, id);
}

std::optional<QStringList> ownedPlanCaches(const QString& root, const QList<QUuid>& ids)
{
    QStringList owned;
    for (const QUuid& id : ids) {
        const QString name = readingPlanCacheFileName(id);
        const auto present = ownedIfPresent(name, root);
        // One bad cache voids the whole list, so the caller never gets a partial one; an absent
        // cache is simply left out.
        if (!present)
            return std::nullopt;
        if (*present)
            owned.append(name);
    }
    return owned;
}

bool removeReadingCaches(const QString& root, const QStringList& planCaches, const QList<QUuid>& ids,
                         const FileOperations& operations)
{
    // A failure is remembered but does not end the work, so the remaining caches are still
    // deleted.
    bool allRemoved = true;
    auto folder = SafeDirectory::openRoot(root);
    if (folder)
        folder->setOperations(operations);
    for (const QString& name : planCaches) {
        if (!folder || !ManagedStorage::isOwnedRegularFile(root + u'/' + name, root) || !folder->removeFile(name))
            allRemoved = false;
    }
    // The removal stands before `allRemoved` in the condition, so an earlier failure does not
    // short-circuit it.
    for (const QUuid& id : ids)
        allRemoved = folder && removePDFLayoutCache(*folder, id) && allRemoved;
    return allRemoved;
}

} // namespace lumavoce
