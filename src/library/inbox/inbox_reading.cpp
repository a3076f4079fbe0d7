/*
 * Reads the inbox from disk and refuses whatever does not have the exact shape an entry or staging
 * folder should have. Listing and the search for unreadable entries both take the root's names,
 * turn each into an ID and pass it to load, which finds the folder, reads the description within a
 * size limit, decodes it and checks its fields. Staging folders take a separate path that checks
 * names and sizes without decoding anything. No state is kept between calls, and checking and
 * reading are separate steps on paths, which is why the caller's lock matters.
 */
#include "library/inbox/inbox_reading.h"

#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"
#include "library/inbox/inbox_entry_coding.h"
#include "library/inbox/inbox_layout.h"
#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QFile>

#include <algorithm>

namespace lumavoce::inbox {

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// The item itself, without following a link; nothing when it does not exist.
Result<std::optional<FileStatus>, InboxFailure> linkStatus(const QString& path)
{
    // There are two layers to test: a status query that fails is unsafeFile, while an absent item
    // is a success holding nothing.
    auto status = itemStatus(path);
    if (!status)
        return fail(InboxFailure(InboxError::unsafeFile));
    return std::move(*status);
}

Result<QStringList, InboxFailure> namesIn(const QString& folder)
{
    auto opened = SafeDirectory::openRoot(folder);
    if (!opened)
        return fail(InboxFailure(opened.error()));
    auto names = opened->entries();
    if (!names)
        return fail(InboxFailure(names.error()));
    return *names;
}

// `text` without its last `count` characters.
QString withoutTrailingCharacters(const QString& text, qsizetype count)
{
    // The boundaries include both the start and the end of the text, so there is one more of them
    // than characters. For "a.pdf" and a count of 4 they are 0 to 5, giving 5 characters, and
    // boundary 5 - 4 = 1 leaves "a".
    const std::vector<qsizetype> boundaries = composedCharacterBoundaries(text);
    const auto characters = static_cast<qsizetype>(boundaries.size()) - 1;
    return characters <= count ? QString() : text.left(boundaries[static_cast<size_t>(characters - count)]);
}

// Accepts ASCII digits only, in either letter case; QChar::isDigit would also let through decimal
// digits of other scripts.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool passesEntryChecks(const Entry& entry, const QUuid& id)
{
    // The ID inside the description must be the one its folder is named after, so a description
    // copied from another entry is refused.
    if (entry.id != id)
        return false;
    if (entry.fileExtension != u"pdf" && entry.fileExtension != u"epub")
        return false;
    if (entry.byteCount < 1 || entry.byteCount > maximumDocumentBytes)
        return false;
    if (entry.sha256.size() != 64 || !std::all_of(entry.sha256.begin(), entry.sha256.end(), isHexDigit))
        return false;
    // Sanitizing its own result changes nothing, so a name stored in sanitized form passes. A name
    // such as "a/b.pdf" comes back as "b.pdf" and fails.
    return sanitizedFilename(entry.filename, entry.fileExtension) == entry.filename;
}

} // namespace

Result<qint64, InboxFailure> regularFileSize(const QString& path)
{
    auto status = linkStatus(path);
    if (!status)
        return status.failure();
    // Absence is tested first because the later tests read the status. With a second hard link,
    // the content could also be changed through a name outside the inbox.
    if (!*status || (*status)->type != FileType::regular || (*status)->linkCount != 1)
        return fail(InboxFailure(InboxError::unsafeFile));
    return (*status)->size;
}

Result<QByteArray, InboxFailure> readBoundedFile(const QString& path, qint64 limit, const InboxFiles& files)
{
    auto size = regularFileSize(path);
    if (!size)
        return size.failure();
    // The limit is applied before the file is opened, so an oversized file costs no memory.
    if (*size < 1 || *size > limit)
        return fail(InboxFailure(InboxError::corrupt));
    auto file = ReadableFile::open(path);
    if (!file)
        return fail(InboxFailure(InboxError::unsafeFile));
    files.willRead(path);
    QByteArray bytes;
    // One byte more than the checked size is requested, so that growth shows: a 100-byte file that
    // has grown may deliver 101 bytes, which the comparison below rejects instead of returning a
    // cut-off prefix.
    auto streamed = file->stream(*size + 1, [&](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    if (!streamed)
        return fail(InboxFailure(streamed.error()));
    if (bytes.size() != *size)
        return fail(InboxFailure(InboxError::corrupt));
    return bytes;
}

// Expects `extension` in lower case and without its dot, since it is compared with the lowercased
// name. "books\My Plan.PDF" with "pdf" becomes "books/My Plan.PDF", then "My Plan.PDF", then "My
// Plan", and ends as "My Plan.pdf".
QString sanitizedFilename(const QString& name, const QString& extension)
{
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts are skipped, so "books/" yields "books", and a name made only of separators
    // falls back to "Document".
    const QStringList pieces = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QStringLiteral("Document") : pieces.last();

    QString base;
    // Walks whole code points, so that a character stored as a surrogate pair is classified once
    // and not as two halves.
    for (const char32_t scalar : last.toUcs4()) {
        if (!isControlOrFormat(scalar))
            base.append(QStringView(QChar::fromUcs4(scalar)));
    }
    const QString suffix = QLatin1Char('.') + extension;
    // Only one suffix is cut: "a.pdf.pdf" loses its last four characters here and gets them back
    // at the end, so the name stays stable.
    if (lowercased(base).endsWith(suffix))
        base = withoutTrailingCharacters(base, suffix.size());
    base = trimmedText(base);
    // Trimming again after the cut keeps a second pass from changing the name.
    base = trimmedText(leadingCharacters(base, maximumFilenameBaseCharacters));
    // A bare ".pdf" arrives here empty and becomes "Document.pdf".
    if (base.isEmpty())
        base = QStringLiteral("Document");
    return base + suffix;
}

Result<QString, InboxFailure> entryDirectory(const QUuid& id, const QString& root)
{
    std::optional<QString> found;
    // The loop goes on after a match, because only looking at both names reveals an entry that has
    // a plain and a cancelled folder at once.
    for (const QString& name : {entryName(id), cancelledEntryName(id)}) {
        const QString path = joined(root, name);
        auto status = linkStatus(path);
        if (!status)
            return status.failure();
        if (!*status)
            continue;
        if ((*status)->type != FileType::directory || found)
            return fail(InboxFailure(InboxError::unsafeFile));
        found = path;
    }
    if (!found)
        return fail(InboxFailure(InboxError::corrupt));
    return *found;
}

Result<Entry, InboxFailure> load(const QUuid& id, const QString& root, const InboxFiles& files)
{
    auto folder = entryDirectory(id, root);
    if (!folder)
        return folder.failure();
    auto bytes = readBoundedFile(joined(*folder, descriptionFileName), maximumDescriptionBytes, files);
    if (!bytes)
        return bytes.failure();
    auto entry = decodeJson<Entry>(*bytes);
    if (!entry)
        return fail(InboxFailure(entry.error()));
    if (!passesEntryChecks(*entry, id))
        return fail(InboxFailure(InboxError::corrupt));
    // A stored message takes precedence over the folder's suffix. Only the returned entry is
    // changed; the description on disk keeps no message.
    if (folder->endsWith(cancelledSuffix) && !entry->lastError)
        entry->lastError = cancellationMessage;
    return *entry;
}

Result<QList<Entry>, InboxFailure> list(const QString& root, const InboxFiles& files)
{
    auto names = namesIn(root);
    if (!names)
        return names.failure();
    // Counts every name in the root, staging folders and the lock file included, before any entry
    // is read.
    if (names->size() > maximumRootItems)
        return fail(InboxFailure(InboxError::full));
    QList<Entry> entries;
    for (const QString& name : *names) {
        if (name == u".lock" || isStagingName(name))
            continue;
        const QString plain = name.endsWith(cancelledSuffix) ? name.chopped(cancelledSuffix.size()) : name;
        const auto id = exactEntryID(plain);
        if (!id)
            return fail(InboxFailure(InboxError::corrupt));
        // ID and ID.cancelled name one entry; loading refuses an entry that has both.
        if (name != plain && names->contains(plain))
            continue;
        // One entry that does not read must not hold up the others: it is left out here, and
        // removing failed copies removes it.
        auto entry = load(*id, root, files);
        if (!entry)
            continue;
        entries.append(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The ID text settles equal dates, so the order does not depend on how the folder was
        // enumerated.
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return entryName(a.id) < entryName(b.id);
    });
    return entries;
}

// Unlike the listing, this passes over names that are not entry IDs, so a foreign item does not
// fail it. An entry with both a plain and a cancelled folder contributes both names, since load
// refuses it under either.
Result<QStringList, InboxFailure> unreadableEntryFolders(const QString& root, const InboxFiles& files)
{
    auto names = namesIn(root);
    if (!names)
        return names.failure();
    QStringList unreadable;
    for (const QString& name : *names) {
        if (name == u".lock" || isStagingName(name))
            continue;
        const QString plain = name.endsWith(cancelledSuffix) ? name.chopped(cancelledSuffix.size()) : name;
        const auto id = exactEntryID(plain);
        if (id && !load(*id, root, files))
            unreadable.append(name);
    }
    return unreadable;
}

Result<QList<StagingLeftover>, InboxFailure> stagingLeftovers(const QString& root)
{
    auto names = namesIn(root);
    if (!names)
        return names.failure();
    QList<StagingLeftover> leftovers;
    for (const QString& name : *names) {
        if (!isStagingName(name))
            continue;
        // Strips the one leading character and the suffix; what remains must be an entry ID in its
        // exact form. One misnamed staging folder fails the whole call.
        if (!exactEntryID(name.mid(1, name.size() - 1 - stagingSuffix.size())))
            return fail(InboxFailure(InboxError::corrupt));
        const QString folder = joined(root, name);
        auto status = linkStatus(folder);
        if (!status)
            return status.failure();
        if (!*status || (*status)->type != FileType::directory)
            return fail(InboxFailure(InboxError::unsafeFile));
        auto inside = namesIn(folder);
        if (!inside)
            return inside.failure();
        // A folder with no files is a valid leftover of 0 bytes, as an add can stop right after
        // making it.
        StagingLeftover leftover{folder, 0};
        for (const QString& file : *inside) {
            const bool description = file == descriptionFileName;
            if (!description && file != documentFileName(QStringLiteral("pdf"))
                && file != documentFileName(QStringLiteral("epub")))
                return fail(InboxFailure(InboxError::corrupt));
            auto size = regularFileSize(joined(folder, file));
            if (!size)
                return size.failure();
            // Only an upper limit applies: an interrupted write can leave a file of any shorter
            // length, even an empty one.
            if (*size > (description ? maximumDescriptionBytes : maximumDocumentBytes))
                return fail(InboxFailure(InboxError::corrupt));
            leftover.byteCount += *size;
        }
        leftovers.append(leftover);
    }
    return leftovers;
}

} // namespace lumavoce::inbox
