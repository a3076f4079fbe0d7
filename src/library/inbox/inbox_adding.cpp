/*
 * Copies a picked document into the inbox so that its entry appears under its final name only when
 * complete. accept checks the URL, the extension and the file type, then takes the folder lock and
 * calls add. add measures what the root already holds against the limits, opens the source and
 * creates the staging folder, which stageAndPublish fills, checks and renames. Counting and
 * publishing must stay under one lock, or two adds could both pass the same limit.
 */
#include "library/inbox/inbox_adding.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"
#include "library/inbox/inbox_entry_coding.h"
#include "library/inbox/inbox_layout.h"
#include "library/inbox/inbox_reading.h"
#include "library/storage/managed_storage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace lumavoce::inbox {

namespace {

bool hasSignature(const QByteArray& leadingBytes, const QString& extension)
{
    // Every extension other than pdf is tested for the ZIP signature, since an EPUB is a ZIP
    // container. Only the leading bytes are compared, not the structure behind them.
    return extension == u"pdf" ? leadingBytes.startsWith("%PDF-") : leadingBytes.startsWith("PK\x03\x04");
}

InboxFailure fromLockError(const ManagedLockError& error)
{
    // The error is either an inbox refusal or a file error. std::get would throw for a further
    // alternative, so adding one needs a branch here.
    if (const auto* refusal = std::get_if<InboxError>(&error))
        return *refusal;
    return std::get<SafeFileError>(error);
}

// Copies and publishes once the staging folder exists; the caller removes it on failure.
Result<Entry, InboxFailure> stageAndPublish(const SafeDirectory& rootFolder, const QString& stagingName,
                                            ReadableFile& source, const QString& extension, const QUuid& id,
                                            const QString& filename, const AddOptions& options)
{
    auto staging = rootFolder.openDirectory(stagingName);
    if (!staging)
        return fail(InboxFailure(staging.error()));
    const qint64 size = source.status().size;
    options.files->willRead(source.path());
    auto copied = copyToNewFile(source, *staging, documentFileName(extension), size);
    if (!copied)
        return fail(InboxFailure(InboxError::unsafeFile));
    // The size recorded when the source was opened is the reference. If it was 1000 bytes, a copy
    // of 1001 means the file grew and is refused as too large; a copy of 990 means it shrank and
    // is refused as corrupt.
    if (copied->size > size)
        return fail(InboxFailure(InboxError::tooLarge));
    if (copied->size != size)
        return fail(InboxFailure(InboxError::corrupt));
    if (!hasSignature(copied->leadingBytes, extension))
        return fail(InboxFailure(InboxError::invalid));

    Entry entry;
    entry.id = id;
    entry.filename = filename;
    entry.fileExtension = extension;
    entry.byteCount = copied->size;
    // The digest comes from the copying itself, so it describes the bytes that were copied and
    // needs no second read.
    entry.sha256 = hexDigest(copied->sha256);
    entry.createdAt = options.now();
    // Synced with its folder, so a published entry never holds an empty description.
    if (auto written = staging->writeFileExclusively(descriptionFileName, encodeJson(entry)); !written)
        return fail(InboxFailure(written.error()));
    // The rename comes last because it alone turns the staging folder into an entry.
    if (auto published = rootFolder.renameNoReplace(stagingName, entryName(id)); !published)
        return fail(InboxFailure(published.error()));
    return entry;
}

} // namespace

Result<Entry, InboxFailure> add(const QString& root, const QString& readPath, const QString& extension,
                                const std::optional<QString>& displayName, const QUrl& pickedURL,
                                const AddOptions& options)
{
    auto entries = list(root, *options.files);
    if (!entries)
        return entries.failure();
    auto leftovers = stagingLeftovers(root);
    if (!leftovers)
        return leftovers.failure();
    // Staging leftovers use up places like entries do: 97 entries and 2 leftovers make 99 and
    // still admit one more, while 98 and 2 are refused.
    if (entries->size() + leftovers->size() > maximumEntriesBeforeAdd)
        return fail(InboxFailure(InboxError::full));

    // One descriptor for the checks and the copy; a FIFO swapped in cannot block the open.
    auto source = ReadableFile::open(readPath);
    if (!source || source->status().type != FileType::regular)
        return fail(InboxFailure(InboxError::unsafeFile));
    // An empty file is refused with the same error as one above the limit.
    const qint64 size = source->status().size;
    if (size < 1 || size > maximumDocumentBytes)
        return fail(InboxFailure(InboxError::tooLarge));
    qint64 total = size;
    for (const Entry& entry : *entries)
        total += entry.byteCount;
    for (const StagingLeftover& leftover : *leftovers)
        total += leftover.byteCount;
    // Exactly the limit is still accepted: 500000000 bytes held and 24288000 new ones make
    // 524288000, and one byte more is refused.
    if (total > maximumTotalBytes)
        return fail(InboxFailure(InboxError::full));

    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder)
        return fail(InboxFailure(rootFolder.error()));
    rootFolder->setOperations(options.files->operations());
    const QUuid id = options.makeID();
    const QString stagingName = stagingFolderName(id);
    if (options.files->operations().makeFolder(rootFolder->descriptor(), QFile::encodeName(stagingName).constData(),
                                               ownerOnlyFolderMode)
        != 0)
        return fail(InboxFailure(SafeFileError::fromSystemError(errno, root + u'/' + stagingName)));

    // An empty display name that was given still wins over the URL; only an absent one falls back.
    // Full decoding turns "My%20Book.pdf" into "My Book.pdf".
    const QString filename =
        sanitizedFilename(displayName ? *displayName : pickedURL.fileName(QUrl::FullyDecoded), extension);
    auto added = stageAndPublish(*rootFolder, stagingName, *source, extension, id, filename, options);
    // The result is dropped so that the caller gets the error that stopped the add, not one from
    // the clean-up.
    if (!added)
        (void)removeTree(*rootFolder, stagingName);
    return added;
}

Result<Entry, InboxFailure> accept(const IncomingDocumentInbox& inbox, const QUrl& pickedURL,
                                   const std::optional<QString>& displayName, const std::optional<QString>& extension,
                                   const AddOptions& options)
{
    if (!pickedURL.isLocalFile())
        return fail(InboxFailure(InboxError::unsafeFile));
    const QString path = pickedURL.toLocalFile();
    // Only the part after the last dot counts, so "report.v2.PDF" gives "pdf".
    const QString chosen = (extension ? *extension : QFileInfo(path).suffix()).toLower();
    if (chosen != u"pdf" && chosen != u"epub")
        return fail(InboxFailure(InboxError::unsupported));
    const auto item = itemStatus(path);
    // A failed lookup and an absent item are refused alike. This check runs before the lock, so
    // add repeats the type check on the opened file.
    if (!item || !item->has_value() || (*item)->type != FileType::regular)
        return fail(InboxFailure(InboxError::unsafeFile));
    // A plain read stands in for coordinated access: the file is opened once, inside the lock.
    auto added = withLockedManagedPath(
        inbox.directory, [&](const QString& root) { return add(root, path, chosen, displayName, pickedURL, options); });
    // The outer result tells whether the lock was obtained; the inner one is add's own and is
    // returned unchanged.
    if (!added)
        return fail(fromLockError(added.error()));
    return *added;
}

} // namespace lumavoce::inbox
