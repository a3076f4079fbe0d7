// Files that stopped processes leave behind and nothing else removes: the highlights and the kept
// page layout of a book whose removal was cut off after its copy and record were gone, and the
// temporary files of atomic writes that never reached their rename.

#include "library/maintenance/start_up_maintenance.h"

#include "foundation/safe_file.h"
#include "library/storage/managed_storage.h"
#include "reader/builder/pdf_layout_cache.h"

#include <QDir>

#include <algorithm>

namespace lumavoce {

namespace {

// "." + the target's name + ".tmp-" + hexadecimal, as atomic writes name their temporary file.
bool isTemporaryOf(const QString& name, const QString& targetSuffix)
{
    // The last marker counts, since the target's own name might contain the same text. For
    // ".A.reading.json.tmp-3f" it is found at 15: the first 15 characters end with ".reading.json"
    // and "3f" remains as the number. A position of -1 means no marker, and 0 or 1 leaves no
    // target name after the dot.
    static const QString marker = QStringLiteral(".tmp-");
    const qsizetype at = name.lastIndexOf(marker);
    if (!name.startsWith(u'.') || at <= 1 || !name.left(at).endsWith(targetSuffix))
        return false;
    const QStringView hex = QStringView(name).mid(at + marker.size());
    // The check for empty text is needed because all_of is true for an empty range, which would
    // let a name ending in ".tmp-" pass. Upper-case letters are refused.
    return !hex.isEmpty()
        && std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}

// Works on names directly in the given folder and does not descend. A folder that cannot be listed
// counts as nothing removed, so the caller's other clean-up goes on.
int removeStaleTemporaries(const SafeDirectory& folder, const QString& targetSuffix, const QDateTime& staleBefore)
{
    auto names = folder.entries();
    if (!names)
        return 0;
    int removed = 0;
    for (const QString& name : std::as_const(*names)) {
        if (!isTemporaryOf(name, targetSuffix))
            continue;
        auto attributes = folder.itemAttributes(name);
        // Three cases are passed over here: the check failed, the item is gone, or it is something
        // other than a regular file, such as a folder with a matching name.
        if (!attributes || !*attributes || (*attributes)->type != ItemAttributes::Type::regularFile)
            continue;
        // The time is kept in nanoseconds and Qt takes milliseconds, hence the division by
        // 1000000.
        const QDateTime modified =
            QDateTime::fromMSecsSinceEpoch((*attributes)->identity.modifiedNanoseconds / 1000000, Qt::UTC);
        // The comparison is strict, so a file changed exactly at the limit stays. A failed removal
        // is not counted.
        if (modified < staleBefore && folder.removeFile(name))
            ++removed;
    }
    return removed;
}

// The page layouts kept beside plan caches, of books without a record.
int removeLayoutsWithoutRecord(const SafeDirectory& folder, const QSet<QUuid>& known)
{
    static const QString suffix = QStringLiteral(".layout.json");
    auto names = folder.entries();
    if (!names)
        return 0;
    int removed = 0;
    for (const QString& name : std::as_const(*names)) {
        if (!name.endsWith(suffix))
            continue;
        const QUuid id = QUuid::fromString(name.chopped(suffix.size()));
        // The rebuilt name must equal the found one, so only the exact spelling used for layout
        // caches is removed. Unlike highlights, a layout is not protected by a remaining copy of
        // the book.
        if (id.isNull() || pdfLayoutCacheFileName(id) != name || known.contains(id))
            continue;
        auto attributes = folder.itemAttributes(name);
        if (!attributes || !*attributes || (*attributes)->type != ItemAttributes::Type::regularFile)
            continue;
        if (folder.removeFile(name))
            ++removed;
    }
    return removed;
}

} // namespace

QSet<QUuid> booksWithCopies(const QString& root)
{
    // Ids from all places go into one set, so a book present in several is held once, and one
    // trace anywhere is enough to keep its highlights.
    QSet<QUuid> books = inboxEntryIDs(root + u'/' + importInboxFolderName);
    const auto folders = [](const QString& path) {
        return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    };
    const auto addNamed = [&](const QString& name) {
        // Parsing is lenient about letter case and no name is rebuilt for comparison. Here an
        // extra id only keeps a file, while a missed one could cost a book its highlights.
        if (const QUuid id = QUuid::fromString(name); !id.isNull())
            books.insert(id);
    };
    const QStringList copies =
        QDir(root + u'/' + documentsFolderName).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : copies) {
        if (const auto id = documentIDFromManagedFileName(name))
            books.insert(*id);
        else if (const auto staged = documentIDFromStagingFileName(name))
            books.insert(*staged);
    }
    for (const QString& name : folders(root + u'/' + pendingRemovalFolderName))
        addNamed(name);
    const QString recovery = root + u'/' + interruptedImportsFolderName;
    // Two levels are walked because the recovery files by batch first and by document second; the
    // batch's own name is not taken as a book.
    for (const QString& batch : folders(recovery)) {
        for (const QString& name : folders(recovery + u'/' + batch))
            addNamed(name);
    }
    return books;
}

LeftoverFiles removeLeftoverFiles(const QString& root, const std::optional<QSet<QUuid>>& known, const QDateTime& now)
{
    LeftoverFiles result;
    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return result;
    // The day's margin spares a temporary file whose write may still be under way. With `now` at
    // noon on Tuesday, only those last changed before noon on Monday go.
    const QDateTime staleBefore = now.addDays(-1);
    result.temporaries += removeStaleTemporaries(*rootFolder, QStringLiteral(".reading.json"), staleBefore);
    result.temporaries += removeStaleTemporaries(*rootFolder, QStringLiteral(".layout.json"), staleBefore);
    // Without the set of records, no layout can be told to be ownerless, so this step is skipped
    // while temporaries are still removed.
    if (known)
        result.layouts = removeLayoutsWithoutRecord(*rootFolder, *known);

    auto highlights = rootFolder->openDirectory(highlightsFolderName);
    // Counts gathered so far are still returned when this folder is missing or cannot be opened.
    if (!highlights)
        return result;
    result.temporaries += removeStaleTemporaries(*highlights, QStringLiteral(".highlights.json"), staleBefore);
    if (!known)
        return result;
    // Read only after the check on `known`, as the walk over all these folders serves the
    // highlights alone.
    const QSet<QUuid> copied = booksWithCopies(root);
    static const QString suffix = QStringLiteral(".highlights.json");
    auto names = highlights->entries();
    if (!names)
        return result;
    for (const QString& name : std::as_const(*names)) {
        if (!name.endsWith(suffix))
            continue;
        const QString text = name.chopped(suffix.size());
        const QUuid id = QUuid::fromString(text);
        // The text must be the lower-case form without braces. The null id needs its own test,
        // because text that is no UUID parses to it.
        if (id.isNull() || id.toString(QUuid::WithoutBraces).toLower() != text || known->contains(id)
            || copied.contains(id))
            continue;
        auto attributes = highlights->itemAttributes(name);
        if (!attributes || !*attributes || (*attributes)->type != ItemAttributes::Type::regularFile)
            continue;
        if (highlights->removeFile(name))
            ++result.highlights;
    }
    return result;
}

} // namespace lumavoce
