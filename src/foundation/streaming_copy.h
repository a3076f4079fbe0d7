#pragma once

// Copies an open source into a new file, hashing the bytes as they stream.
//
// The target is created in a folder opened with SafeDirectory, exclusively (never replacing
// anything, O_EXCL | O_NOFOLLOW), with the given mode (owner-only by default), written through
// the folder's file operations and fsync'ed before the copy counts as done. At most `maxBytes`
// are copied: a caller that must notice a source larger than its limit (or one that grows while
// it is copied) passes limit + 1 and compares. Any failure removes the target again. Blocking:
// call it on a serial worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

struct StreamedCopy {
    qint64 size = 0;       // bytes copied (at most maxBytes)
    QByteArray sha256;     // 32 bytes, of exactly the bytes copied
    QByteArray leadingBytes; // the first up to 16 bytes, for signature checks
};

// `sourceFd` is read from its current offset until its end or `maxBytes`; `sourcePath` only
// names it in errors. The descriptor stays open and owned by the caller.
Result<StreamedCopy, SafeFileError> copyIntoNewFile(int sourceFd, const QString& sourcePath, qint64 maxBytes,
                                                    const SafeDirectory& folder, const QString& name,
                                                    int mode = ownerOnlyFileMode);

} // namespace lumavoce
