#pragma once

// Atomic rewrites of files too large to hold whole: the contents are handed over a piece at a
// time, with the guarantee of SafeDirectory::writeFileAtomically (a temporary file in the same
// folder takes the pieces, is synchronised and renamed over the target; a failure on the way
// leaves the old file and no temporary). Blocking: call on a serial worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace lumavoce {

// Writes each piece it is handed after the ones before; fails with the first failed write.
using FilePieceWriter = std::function<Status<SafeFileError>(QByteArrayView piece)>;
// Hands a file's contents to `write` in pieces; returns the first failure of `write` (which ends
// the write) or one of its own.
using FileContentsProducer = std::function<Status<SafeFileError>(const FilePieceWriter& write)>;

Status<SafeFileError> writeFileAtomically(const SafeDirectory& folder, const QString& relativePath,
                                          const FileContentsProducer& produce, int mode = ownerOnlyFileMode);

} // namespace lumavoce
