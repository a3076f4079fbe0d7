/*
 * Reads, updates, repairs and removes entries already in the inbox. An operation on one entry
 * loads its description first, then finds its folder, and only then changes anything. A
 * cancellation is carried by the folder's suffix or, when the rename fails, by the description's
 * error text. finishInterruptedWork sweeps the root for states that a stopped add, rewrite or
 * removal leaves behind, so the order of steps in those operations must keep producing states it
 * recognizes. Nothing here takes the inbox lock itself, and the sweep counts on its caller holding
 * it.
 */
#include "library/inbox/inbox_maintenance.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"
#include "library/inbox/inbox_entry_coding.h"
#include "library/inbox/inbox_layout.h"
#include "library/inbox/inbox_reading.h"

#include <QJsonObject>

namespace lumavoce::inbox {

namespace {

using Kind = SafeFileError::Kind;

// Keeps the root open together with a name, not the entry folder itself, because renaming and
// removing an entry act on the root.
struct EntryFolder {
    SafeDirectory root;
    QString name; // ID or ID.cancelled
};

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole text is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

Result<SafeDirectory, InboxFailure> openRootFolder(const QString& root, const InboxFiles& files)
{
    auto opened = SafeDirectory::openRoot(root);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    // Set before the handle is passed on, so that changes made through it use the operations of
    // `files`.
    opened->setOperations(files.operations());
    return std::move(*opened);
}

Result<EntryFolder, InboxFailure> findEntryFolder(const QString& root, const QUuid& id, const InboxFiles& files)
{
    // The entry may lie under its plain or its cancelled name; the path found here settles which,
    // and only its last component is kept.
    auto path = entryDirectory(id, root);
    if (!path)
        return path.failure();
    auto opened = openRootFolder(root, files);
    if (!opened)
        return opened.failure();
    return EntryFolder{std::move(*opened), lastComponent(*path)};
}

Status<InboxFailure> rewriteDescription(const EntryFolder& folder, const Entry& entry)
{
    auto opened = folder.root.openDirectory(folder.name);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    // The atomic write leaves either the old or the new description in place. Only the entry's own
    // fields are encoded, so an attempts count stored beside them is gone after this rewrite.
    if (auto written = opened->writeFileAtomically(descriptionFileName, encodeJson(entry)); !written)
        return fail(InboxFailure(written.error()));
    return success();
}

InboxFailure fromReadError(const SafeFileError& error)
{
    // The read limit is the recorded byte count, so a file that is too large, or that changes
    // while being read, no longer matches its description and counts as corrupt. Items that are
    // missing, linked, irregular or barred are refused as unsafe, and other file errors pass
    // through.
    switch (error.kind) {
    case Kind::tooLarge:
    case Kind::changedWhileReading:
        return InboxError::corrupt;
    case Kind::notFound:
    case Kind::symbolicLink:
    case Kind::notRegularFile:
    case Kind::multipleLinks:
    case Kind::accessDenied:
        return InboxError::unsafeFile;
    default:
        return error;
    }
}

// Deletes the listed files of `name` below `root` (each must be one of `allowed`), then the
// emptied folder; never anything recursively.
Status<InboxFailure> removeCheckedFolder(const SafeDirectory& root, const QString& name, const QStringList& allowed)
{
    auto folder = root.openDirectory(name);
    if (!folder)
        return fail(InboxFailure(folder.error()));
    auto names = folder->entries();
    if (!names)
        return fail(InboxFailure(names.error()));
    // All names are checked before the first deletion, so one unexpected file leaves the folder
    // whole.
    for (const QString& file : *names) {
        if (!allowed.contains(file))
            return fail(InboxFailure(InboxError::corrupt));
    }
    // Deletion follows the order of the listing. In a complete entry "document.pdf" sorts before
    // "entry.json", so a stop between the two leaves the description alone, which remove and
    // finishInterruptedWork both accept as a half-done removal.
    for (const QString& file : *names) {
        if (auto removed = folder->removeFile(file); !removed)
            return fail(InboxFailure(removed.error()));
    }
    auto emptied = removeEmptyDirectory(root, name);
    if (!emptied)
        return fail(InboxFailure(emptied.error()));
    // The call can succeed and still answer false; the folder is then still there, and the removal
    // is not reported as done.
    if (!*emptied)
        return fail(InboxFailure(InboxError::corrupt));
    return success();
}

} // namespace

Result<QList<Entry>, InboxFailure> pendingEntries(const QString& root, bool includeFailed, const InboxFiles& files)
{
    auto entries = list(root, files);
    if (!entries || includeFailed)
        return entries;
    QList<Entry> pending;
    for (const Entry& entry : *entries) {
        if (!entry.lastError)
            pending.append(entry);
    }
    return pending;
}

Result<QString, InboxFailure> verifiedDocument(const QString& root, const Entry& entry, const InboxFiles& files)
{
    auto stored = load(entry.id, root, files);
    if (!stored)
        return stored.failure();
    // The caller's entry may be out of date, so it has to equal the stored description before it
    // is used to judge the file.
    if (*stored != entry)
        return fail(InboxFailure(InboxError::corrupt));
    auto folder = entryDirectory(entry.id, root);
    if (!folder)
        return folder.failure();
    const QString document = documentFileName(entry.fileExtension);
    const QString path = *folder + QLatin1Char('/') + document;
    // The size first: a copy of the wrong length is refused without reading it.
    auto size = regularFileSize(path);
    if (!size)
        return size.failure();
    if (*size != entry.byteCount)
        return fail(InboxFailure(InboxError::corrupt));
    auto opened = SafeDirectory::openRoot(*folder);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    files.willRead(path);
    FileReadOptions options;
    // A file that grew after the size check is not read past its recorded length.
    options.maxBytes = entry.byteCount;
    options.sha256 = true;
    auto digest = opened->digestFile(document, options);
    if (!digest)
        return fail(fromReadError(digest.error()));
    // The size is compared again because the read limit catches only growth, not a file that
    // became shorter after the first check.
    if (digest->size != entry.byteCount || hexDigest(digest->sha256) != entry.sha256)
        return fail(InboxFailure(InboxError::corrupt));
    return path;
}

Status<InboxFailure> recordFailure(const QString& root, const QUuid& id, const QString& message,
                                   const InboxFiles& files)
{
    auto stored = load(id, root, files);
    if (!stored)
        return stored.failure();
    // Descriptions are read with a limit of 8192 bytes, so a long message is cut before it is
    // stored.
    stored->lastError = leadingCharacters(message, maximumLastErrorCharacters);
    auto folder = findEntryFolder(root, id, files);
    if (!folder)
        return folder.failure();
    return rewriteDescription(*folder, *stored);
}

Status<InboxFailure> markCancelled(const QString& root, const QUuid& id, const InboxFiles& files)
{
    auto stored = load(id, root, files);
    if (!stored)
        return stored.failure();
    auto folder = findEntryFolder(root, id, files);
    if (!folder)
        return folder.failure();
    // Marking twice is harmless: without this return a second call would try to rename the folder
    // to the name it already has.
    if (folder->name.endsWith(cancelledSuffix))
        return success();
    if (folder->root.renameNoReplace(folder->name, cancelledEntryName(id)))
        return success();
    // The folder name could not carry the cancellation: the description does.
    stored->lastError = cancellationMessage;
    return rewriteDescription(*folder, *stored);
}

Status<InboxFailure> clearFailures(const QString& root, const std::optional<QSet<QUuid>>& ids, const InboxFiles& files)
{
    auto entries = list(root, files);
    if (!entries)
        return entries.failure();
    // The loop works on copies, since the error is reset in the entry before it is written back. A
    // failure ends the loop, and entries cleared before it stay cleared.
    for (Entry entry : *entries) {
        // No set means every entry with an error; an empty set means none.
        if (!entry.lastError || (ids && !ids->contains(entry.id)))
            continue;
        auto folder = findEntryFolder(root, entry.id, files);
        if (!folder)
            return folder.failure();
        entry.lastError.reset();
        // Description first: interrupted before the rename, the folder still reads as cancelled.
        if (auto rewritten = rewriteDescription(*folder, entry); !rewritten)
            return rewritten;
        if (folder->name.endsWith(cancelledSuffix)) {
            if (auto renamed = folder->root.renameNoReplace(folder->name, entryName(entry.id)); !renamed)
                return fail(InboxFailure(renamed.error()));
        }
    }
    return success();
}

Status<InboxFailure> remove(const QString& root, const Entry& entry, const InboxFiles& files)
{
    // Loaded only to make sure that the entry still has a readable description; its values are not
    // used below.
    auto stored = load(entry.id, root, files);
    if (!stored)
        return stored.failure();
    auto path = entryDirectory(entry.id, root);
    if (!path)
        return path.failure();
    auto folder = findEntryFolder(root, entry.id, files);
    if (!folder)
        return folder.failure();
    auto opened = folder->root.openDirectory(folder->name);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    auto names = opened->entries();
    if (!names)
        return fail(InboxFailure(names.error()));
    QStringList expected{descriptionFileName, documentFileName(entry.fileExtension)};
    // The folder's names are compared as one list, so the order matters: the list starts as
    // "entry.json", "document.pdf", and sorting puts the document first.
    expected.sort();
    // The copy goes first: a removal stopped after it left the description alone.
    if (*names == QStringList{descriptionFileName})
        expected = *names;
    if (*names != expected)
        return fail(InboxFailure(InboxError::corrupt));
    for (const QString& name : expected) {
        // The size itself is not needed; asking for it refuses an item that is not a regular file
        // before anything is deleted.
        if (auto size = regularFileSize(*path + QLatin1Char('/') + name); !size)
            return size.failure();
    }
    return removeCheckedFolder(folder->root, folder->name, expected);
}

namespace {

const QString importAttemptsKey = QStringLiteral("importAttempts");

Result<QJsonObject, InboxFailure> storedDescription(const QString& root, const QUuid& id, const InboxFiles& files)
{
    auto folder = entryDirectory(id, root);
    if (!folder)
        return folder.failure();
    // Read as plain JSON because the attempts count is no field of the entry and would be lost in
    // decoding.
    auto bytes = readBoundedFile(*folder + QLatin1Char('/') + descriptionFileName, maximumDescriptionBytes, files);
    if (!bytes)
        return bytes.failure();
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->isObject())
        return fail(InboxFailure(InboxError::corrupt));
    return parsed->toObject();
}

int attemptsIn(const QJsonObject& description)
{
    const qint64 count = description.value(importAttemptsKey).toInteger(0);
    // A missing or non-integer count gives 0, and so does one outside 1 to 999, such as -1 or
    // 1000.
    return count > 0 && count < 1000 ? int(count) : 0;
}

// The staging folder's description, when it describes the copy beside it exactly.
std::optional<Entry> completeStaging(const SafeDirectory& root, const QString& name, const QUuid& id)
{
    auto folder = root.openDirectory(name);
    if (!folder)
        return std::nullopt;
    auto bytes = folder->readFile(descriptionFileName, {.maxBytes = maximumDescriptionBytes});
    if (!bytes)
        return std::nullopt;
    auto entry = decodeJson<Entry>(bytes->bytes);
    // An add writes its description without an error and under the folder's own identifier, so
    // anything else here did not come from a finished copy.
    if (!entry || entry->id != id || entry->lastError
        || (entry->fileExtension != QLatin1String("pdf") && entry->fileExtension != QLatin1String("epub"))
        || entry->byteCount < 1 || entry->byteCount > maximumDocumentBytes)
        return std::nullopt;
    auto names = folder->entries();
    QStringList expected{descriptionFileName, documentFileName(entry->fileExtension)};
    expected.sort();
    // Exactly the two expected files must be present; a temporary or a second document makes the
    // folder incomplete. This is tested before the costlier hashing of the copy.
    if (!names || *names != expected)
        return std::nullopt;
    auto digest =
        folder->digestFile(documentFileName(entry->fileExtension), {.maxBytes = entry->byteCount, .sha256 = true});
    // Size and digest together show that the copy was written to its end, which the presence of
    // the file alone does not.
    if (!digest || digest->size != entry->byteCount || hexDigest(digest->sha256) != entry->sha256)
        return std::nullopt;
    return *entry;
}

} // namespace

Result<int, InboxFailure> importAttempts(const QString& root, const QUuid& id, const InboxFiles& files)
{
    auto description = storedDescription(root, id, files);
    if (!description)
        return description.failure();
    return attemptsIn(*description);
}

Result<int, InboxFailure> recordImportAttempt(const QString& root, const QUuid& id, const InboxFiles& files)
{
    auto stored = load(id, root, files);
    if (!stored)
        return stored.failure();
    // The same file is read a second time, because load gives the checked entry but not the
    // attempts count.
    auto description = storedDescription(root, id, files);
    if (!description)
        return description.failure();
    const int attempts = attemptsIn(*description) + 1;
    // The object is built anew from the entry and the count added to it, so other unknown keys are
    // not carried over. A stored count of 2 is written and returned as 3.
    QJsonObject object = JsonCoder<Entry>::encode(*stored).toObject();
    object.insert(importAttemptsKey, attempts);
    auto folder = findEntryFolder(root, id, files);
    if (!folder)
        return folder.failure();
    auto opened = folder->root.openDirectory(folder->name);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    if (auto written = opened->writeFileAtomically(descriptionFileName, serializeJson(object)); !written)
        return fail(InboxFailure(written.error()));
    return attempts;
}

Result<InterruptedInboxWork, InboxFailure> finishInterruptedWork(const QString& root, const InboxFiles& files)
{
    InterruptedInboxWork work;
    auto rootFolder = openRootFolder(root, files);
    if (!rootFolder)
        return rootFolder.failure();
    auto names = rootFolder->entries();
    if (!names)
        return fail(InboxFailure(names.error()));
    // The names were listed once before the loop, so the renames and removals below do not disturb
    // the iteration.
    for (const QString& name : std::as_const(*names)) {
        auto attributes = rootFolder->itemAttributes(name);
        // Plain files such as ".lock" are passed over. An item that cannot be examined is skipped
        // too, so that it does not stop the repair of the others.
        if (!attributes || !*attributes || (*attributes)->type != ItemAttributes::Type::directory)
            continue;
        if (isStagingName(name)) {
            const auto id = exactEntryID(name.mid(1).chopped(stagingSuffix.size()));
            if (!id)
                continue;
            auto present = rootFolder->itemAttributes(entryName(*id));
            auto cancelled = rootFolder->itemAttributes(cancelledEntryName(*id));
            // Each lookup has two layers: whether it worked and whether the item exists. An
            // identifier in use under either name makes the staging folder a surplus copy, which
            // is removed below.
            const bool published = (present && *present) || (cancelled && *cancelled);
            // A complete staging folder is an add stopped just before its rename, so the rename is
            // done now. If that fails the folder stays for a later sweep instead of being removed.
            if (!published && completeStaging(*rootFolder, name, *id)) {
                if (rootFolder->renameNoReplace(name, entryName(*id)))
                    ++work.publishedAdds;
                continue;
            }
            // The description may be missing or unreadable, so the extension is unknown and both
            // are allowed. A folder with any other file in it is kept and not counted.
            const QStringList allowed{descriptionFileName, documentFileName(QStringLiteral("pdf")),
                                      documentFileName(QStringLiteral("epub"))};
            if (removeCheckedFolder(*rootFolder, name, allowed))
                ++work.abandonedAdds;
            continue;
        }
        // Plain and cancelled entries are repaired in the same way from here on; the identifier is
        // the name without the suffix.
        const QString plain = name.endsWith(cancelledSuffix) ? name.chopped(cancelledSuffix.size()) : name;
        const auto id = exactEntryID(plain);
        if (!id)
            continue;
        auto folder = rootFolder->openDirectory(name);
        if (!folder)
            continue;
        auto inside = folder->entries();
        if (!inside)
            continue;
        // A rewrite of the description cut off before its rename: under the lock no writer is
        // left to finish it.
        const QStringList listed = *inside;
        // Iterates over a copy because removed temporaries are taken out of `inside`, which
        // decides the cases below. A folder with "entry.json" and one temporary ends up with
        // "entry.json" alone and is then treated as a half-done removal.
        for (const QString& item : listed) {
            if (item.startsWith(QStringLiteral(".entry.json.tmp-")) && folder->removeFile(item)) {
                inside->removeOne(item);
                ++work.removedTemporaries;
            }
        }
        // An empty folder is the end of a finished removal, stopped before the folder went.
        if (inside->isEmpty()) {
            if (removeCheckedFolder(*rootFolder, name, {}))
                ++work.completedRemovals;
            continue;
        }
        // An intact entry still lists its document as well, so it leaves the loop here untouched.
        if (*inside != QStringList{descriptionFileName})
            continue;
        // Only a description that names this entry proves the folder is a removal stopped half-way.
        auto bytes = folder->readFile(descriptionFileName, {.maxBytes = maximumDescriptionBytes});
        if (!bytes)
            continue;
        auto entry = decodeJson<Entry>(bytes->bytes);
        if (!entry || entry->id != *id)
            continue;
        if (removeCheckedFolder(*rootFolder, name, {descriptionFileName}))
            ++work.completedRemovals;
    }
    return work;
}

Result<int, InboxFailure> removeFailed(const QString& root, const InboxFiles& files)
{
    // Both lists are gathered before the first deletion, so a failure to read either leaves the
    // root as it was.
    auto leftovers = stagingLeftovers(root);
    if (!leftovers)
        return leftovers.failure();
    auto unreadable = unreadableEntryFolders(root, files);
    if (!unreadable)
        return unreadable.failure();
    auto rootFolder = openRootFolder(root, files);
    if (!rootFolder)
        return rootFolder.failure();
    const QStringList allowed{descriptionFileName, documentFileName(QStringLiteral("pdf")),
                              documentFileName(QStringLiteral("epub"))};
    QStringList folders;
    for (const StagingLeftover& leftover : *leftovers)
        folders.append(lastComponent(leftover.folder));
    folders += *unreadable;
    for (const QString& folder : std::as_const(folders)) {
        // Unlike the sweep, this stops at the first folder that cannot be removed and reports why;
        // folders removed before it stay removed. The count below is therefore reached only when
        // all of them went.
        if (auto removed = removeCheckedFolder(*rootFolder, folder, allowed); !removed)
            return removed.failure();
    }
    return static_cast<int>(folders.size());
}

} // namespace lumavoce::inbox
