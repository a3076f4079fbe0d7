#pragma once

// The export's file steps: opening a pack file without following any link, the verified copy
// of one asset into the workspace, and the check of the finished archive.
//
// Blocking: call on the export's worker.

#include "foundation/readable_file.h"
#include "foundation/result.h"
#include "packs/export/export_cancellation.h"
#include "packs/export/optional_pack_export_error.h"
#include "packs/manifest/model_pack_manifest.h"

#include <QString>

namespace lumavoce {

// The smallest archive that holds an entry: more than an empty archive's 22 bytes.
inline constexpr qint64 minimumExportArchiveBytes = 23;

// Opens `relativePath` below `root` for reading; a link anywhere on the way, or a missing or
// unreadable item, is unsafeFile.
Result<ReadableFile, ExportFailure> openPackFileNoFollow(const SafeDirectory& root, const QString& relativePath);

// Copies `source` (a regular file with one link and the pinned size, else unsafeFile before any
// byte moves) into the new file `destination` below `folder` (0600, exclusive: anything there is
// unsafeFile), checking cancellation before every piece and after the last. A source that grew,
// shrank or changed identity meanwhile, or whose bytes miss the pin, is changedAsset. Read and
// write failures pass on unchanged. `afterPiece` sees the bytes copied after each piece.
Status<ExportFailure> copyVerifiedAsset(ReadableFile source, const SafeDirectory& folder, const QString& destination,
                                        const ModelPackAsset& asset, const ExportCancellation& cancellation,
                                        const std::function<void(qint64)>& afterPiece = {});

// Reopens the finished archive `name` below `workspace` without following a link; it must be a
// regular file with one link, of `minimumExportArchiveBytes` to `byteLimit` bytes, starting with
// a ZIP local file header. Anything else is archiveFailed.
Status<ExportFailure> checkExportArchive(const SafeDirectory& workspace, const QString& name, qint64 byteLimit);

} // namespace lumavoce
