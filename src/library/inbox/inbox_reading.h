#pragma once

// Reading the import inbox: its entries, its staging leftovers and the small checks every inbox
// operation builds on. Each function expects its caller to hold the inbox's folder lock and
// takes the locked root folder. Nothing here writes.
//
// Listing is fail-closed for the root: a foreign item there fails the whole listing (and with it
// every add), so a damaged inbox refuses new copies rather than guessing. An entry that fails a
// check is left out of the listing alone, so that one damaged entry (or an empty folder a stopped
// removal left) never holds up the others or every later add.

#include "foundation/result.h"
#include "library/inbox/inbox_failure.h"
#include "library/inbox/inbox_files.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace lumavoce::inbox {

using Entry = IncomingDocumentInbox::Entry;

struct StagingLeftover {
    QString folder;       // path of the staging folder
    qint64 byteCount = 0; // sum of its files' sizes
    bool operator==(const StagingLeftover&) const = default;
};

// The size of a regular file with exactly one hard link, examined without following a link;
// anything else (missing included) is unsafeFile.
Result<qint64, InboxFailure> regularFileSize(const QString& path);

// The whole content of a checked file of 1 to `limit` bytes (else corrupt); a file whose length
// changed before it was read is corrupt too.
Result<QByteArray, InboxFailure> readBoundedFile(const QString& path, qint64 limit,
                                                 const InboxFiles& files = InboxFiles::system());

// The display name of a file: the last path component (backslashes count as separators) without
// control or format characters and without a trailing "." + extension in any letter case,
// trimmed, cut to 180 characters and trimmed again, "Document" when nothing is left, then "." +
// the extension. Applying it to its own result changes nothing.
QString sanitizedFilename(const QString& name, const QString& extension);

// The folder of an entry: ID or ID + ".cancelled" in the root (corrupt when neither exists,
// unsafeFile when both do or one is not a folder).
Result<QString, InboxFailure> entryDirectory(const QUuid& id, const QString& root);

// The entry read from its folder and checked; an entry in a cancelled folder without a stored
// message reads with the cancellation message.
Result<Entry, InboxFailure> load(const QUuid& id, const QString& root, const InboxFiles& files = InboxFiles::system());

// All entries that load, oldest first (equal dates in the order of their UUID text).
Result<QList<Entry>, InboxFailure> list(const QString& root, const InboxFiles& files = InboxFiles::system());

// The folder names (ID or ID + ".cancelled") of the entries that do not load, in name order.
Result<QStringList, InboxFailure> unreadableEntryFolders(const QString& root,
                                                         const InboxFiles& files = InboxFiles::system());

// The staging folders interrupted adds left behind, each checked, in name order.
Result<QList<StagingLeftover>, InboxFailure> stagingLeftovers(const QString& root);

} // namespace lumavoce::inbox
