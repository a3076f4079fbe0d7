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

// Deletes an entry whose folder holds exactly "entry.json" and the copy of `entry`'s kind, or
// only "entry.json" (a removal stopped half-way).
Status<InboxFailure> remove(const QString& root, const Entry& entry, const InboxFiles& files = InboxFiles::system());

// The import attempts recorded in the entry's description ("importAttempts", absent reads as 0).
// Rewriting the description for any other reason (a failure, a retry) drops the count.
Result<int, InboxFailure> importAttempts(const QString& root, const QUuid& id,
                                         const InboxFiles& files = InboxFiles::system());
// Counts one more attempt to import the entry, before the import starts; gives the new count.
Result<int, InboxFailure> recordImportAttempt(const QString& root, const QUuid& id,
                                              const InboxFiles& files = InboxFiles::system());

// What start-up found of adds and removals that a stopped process left half done.
struct InterruptedInboxWork {
    int completedRemovals = 0;  // entry folders holding only "entry.json", or nothing: removals cut off
    int publishedAdds = 0;      // staging folders with a description their copy matches
    int abandonedAdds = 0;      // staging folders without one: removed; the original is unchanged
    int removedTemporaries = 0; // temporaries of description rewrites that never reached their rename
    bool operator==(const InterruptedInboxWork&) const = default;
};

// Completes or undoes what a stopped process left half done, as the entries' own descriptions
// tell: an entry folder whose copy is gone but whose "entry.json" remains was being removed, so
// the removal is finished, and so is an entry folder left empty; a staging folder whose "entry.json" describes its copy exactly (size
// and SHA-256) was complete, so it is published; any other staging folder is removed. Items that
// fail their checks are left as they are. Temporaries of cut-off description rewrites inside
// entry folders are removed.
Result<InterruptedInboxWork, InboxFailure> finishInterruptedWork(const QString& root,
                                                                 const InboxFiles& files = InboxFiles::system());

// Deletes every staging leftover and every entry that does not load (each a folder holding
// nothing but the inbox's own files), stopping at the first that fails its checks; gives how many.
Result<int, InboxFailure> removeFailed(const QString& root, const InboxFiles& files = InboxFiles::system());

} // namespace lumavoce::inbox
