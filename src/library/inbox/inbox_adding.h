#pragma once

// Staging a picked PDF or EPUB into the import inbox.
//
// add copies the file into a fresh staging folder ("." + ID + ".staging", 0700) as an
// owner-only "document.<extension>", hashing it as it streams, checks its size and signature,
// writes "entry.json" beside it (both synced to disk) and publishes the folder as ID with one
// rename that never replaces anything. Any failure removes the staging folder again, so the
// root gains nothing; the picked file is only ever read. Blocking.

#include "foundation/result.h"
#include "library/inbox/inbox_failure.h"
#include "library/inbox/inbox_files.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace lumavoce::inbox {

using Entry = IncomingDocumentInbox::Entry;

struct AddOptions {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<QUuid()> makeID = [] { return QUuid::createUuid(); };
    const InboxFiles* files = &InboxFiles::system();
};

// Under the lock of `root`: stages the file at `readPath` with `extension` ("pdf" or "epub").
// The display name is `displayName` or else the last path component of `pickedURL`.
Result<Entry, InboxFailure> add(const QString& root, const QString& readPath, const QString& extension,
                                const std::optional<QString>& displayName, const QUrl& pickedURL,
                                const AddOptions& options = {});

// Takes the inbox's folder lock and stages a picked file URL; the extension is `extension` or
// else the URL's own, in any letter case. The caller must not hold the lock.
Result<Entry, InboxFailure> accept(const IncomingDocumentInbox& inbox, const QUrl& pickedURL,
                                   const std::optional<QString>& displayName = std::nullopt,
                                   const std::optional<QString>& extension = std::nullopt,
                                   const AddOptions& options = {});

} // namespace lumavoce::inbox
