#pragma once

// The operations the import runs on entries already in the inbox. Each expects its caller to
// hold the inbox's folder lock, takes the locked root, and validates the entry (every check of
// the listing) before it writes: an entry that fails one is neither changed nor removed.
// Descriptions are rewritten atomically, folders renamed without ever replacing one, and
// removals delete only the files just checked and then the emptied folder.

#include "foundation/result.h"
#include "library/inbox/inbox_failure.h"
#include "library/inbox/inbox_files.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce::inbox {

using Entry = IncomingDocumentInbox::Entry;

// The entries, oldest first; without `includeFailed` only those with no lastError (a cancelled
// entry counts as failed).
Result<QList<Entry>, InboxFailure> pendingEntries(const QString& root, bool includeFailed,
                                                  const InboxFiles& files = InboxFiles::system());

// The path of the entry's copy once it is proven intact: the stored entry equals `entry`, the
// copy has `byteCount` bytes (checked before it is read) and its SHA-256 is `sha256`.
Result<QString, InboxFailure> verifiedDocument(const QString& root, const Entry& entry,
                                               const InboxFiles& files = InboxFiles::system());

// Stores the first 512 characters of `message` as the entry's lastError.
Status<InboxFailure> recordFailure(const QString& root, const QUuid& id, const QString& message,
                                   const InboxFiles& files = InboxFiles::system());

// Renames the entry's folder to ID + ".cancelled"; when that rename fails, stores the
// cancellation message in the plain folder instead (only that write's failure is reported).
Status<InboxFailure> markCancelled(const QString& root, const QUuid& id,
                                   const InboxFiles& files = InboxFiles::system());

// Makes failed and cancelled entries pending again: all of them without `ids`, else those named
// (an empty set clears nothing). Stops at the first failure; what was cleared stays cleared.
Status<InboxFailure> clearFailures(const QString& root, const std::optional<QSet<QUuid>>& ids,
                                   const InboxFiles& files = InboxFiles::system());

// Deletes an entry whose folder holds exactly "entry.json" and the copy of `entry`'s kind.
Status<InboxFailure> remove(const QString& root, const Entry& entry, const InboxFiles& files = InboxFiles::system());

// Deletes every staging leftover once all of them passed their checks; gives how many.
Result<int, InboxFailure> removeFailed(const QString& root, const InboxFiles& files = InboxFiles::system());

} // namespace lumavoce::inbox
