#pragma once

// Proving, when a book opens, that its managed copy is still the file that was imported: the
// size and modification time are compared with the record at every opening, and the SHA-256 is
// computed when one of them changed, and always when the whole copy is about to be read again
// (a new extraction and plan): damage that kept the size and the time must not become the book's
// text. Other bytes than the recorded digest are damage. A record without a digest (made before
// digests were kept, or rebuilt from the copy itself) takes the copy's digest at its first
// opening.
//
// Blocking: call on a worker.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumavoce {

// The copy's modification time as a record keeps it (whole milliseconds); none when it cannot be
// read.
std::optional<QDateTime> managedCopyModifiedAt(const QString& path);

struct ManagedCopyFingerprint {
    std::optional<QString> sha256;
    std::optional<QDateTime> modifiedAt;
    bool operator==(const ManagedCopyFingerprint&) const = default;
};

struct ManagedCopyCheck {
    bool damaged = false;
    // The fingerprint to store when it is new or its time moved while the bytes stayed.
    std::optional<ManagedCopyFingerprint> updated;
    bool operator==(const ManagedCopyCheck&) const = default;
};

// `recordedSize` is the record's file size. With `readsWholeCopy` the digest is compared even
// when size and time are unchanged.
Result<ManagedCopyCheck, SafeFileError> checkManagedCopy(const QString& path, qint64 recordedSize,
                                                         const ManagedCopyFingerprint& recorded,
                                                         CancellationToken token = {}, bool readsWholeCopy = false);

} // namespace lumavoce
