#pragma once

// Small checks shared by the pack store's status, verification and install: the pack-wide
// progress of a phase, one open file's kind and size against its pin, and the SHA-256 of an
// open file read in pieces.

#include "foundation/cancellation.h"
#include "foundation/readable_file.h"
#include "foundation/result.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_state.h"
#include "packs/store/model_pack_store_error.h"

#include <functional>

namespace lumavoce {

// a + b for non-negative counts, staying at the largest 64-bit value instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);

// The assets' byte counts added in order; a sum that would overflow stays at the largest
// 64-bit value.
qint64 declaredByteTotal(const QList<ModelPackAsset>& assets);

// `phase` with the manifest's byte total: all of it done for `complete`, none for any other
// phase; no current asset.
ModelPackProgress progressForManifest(ModelPackProgressPhase phase, const ModelPackManifest& manifest);

// An installed asset or a source must be a regular file of its pinned size. A file with more
// than one link counts as not regular when `singleLink` (files the store installed are ours).
// Not regular: missingSourceAsset; a link: symbolicLinkNotAllowed; another size:
// unexpectedFileSize; each naming the asset's path.
Status<ModelPackError> checkPinnedFileAttributes(const FileStatus& status, const ModelPackAsset& asset,
                                                 bool singleLink);

// Reads the rest of `file` in pieces of at most 1 MiB (at most `maxBytes` bytes), checking
// `token` before the first and after every piece, and gives the 64-character lower-case
// hexadecimal digest with the bytes read. `afterPiece` sees the bytes read so far.
struct FileHexDigest {
    QString sha256;
    qint64 bytes = 0;
};
Result<FileHexDigest, ModelPackStoreError> sha256HexOfFile(ReadableFile& file, const CancellationToken& token,
                                                           qint64 maxBytes,
                                                           const std::function<void(qint64)>& afterPiece = {});

} // namespace lumavoce
