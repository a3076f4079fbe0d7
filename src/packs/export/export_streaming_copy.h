#pragma once

// The export's one call of the foundation's streaming copy (exclusive owner-only target, no
// link followed, SHA-256 while streaming, 1 MiB pieces, a callback after each piece).

#include "foundation/readable_file.h"

namespace lumavoce {

inline Result<CopiedFile, SafeFileError> streamIntoNewFile(ReadableFile& source, const SafeDirectory& folder,
                                                           const QString& relativePath, qint64 limit,
                                                           const CopyProgress& afterPiece)
{
    return copyToNewFile(source, folder, relativePath, limit, afterPiece);
}

} // namespace lumavoce
