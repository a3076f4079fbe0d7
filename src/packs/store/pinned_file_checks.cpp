/*
 * Holds the arithmetic, attribute checks and hashing that judge a file against its pin. Byte
 * totals saturate instead of wrapping, and a hash stopped by a cancellation gives an error, not a
 * digest.
 */
#include "packs/store/pinned_file_checks.h"

#include "foundation/digest.h"

#include <limits>

namespace lumavoce {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // The test subtracts before anything is added, as signed overflow is undefined: with a at 5
    // below the largest and b = 10, a exceeds largest - 10 and the result is the largest.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    return b > 0 && a > largest - b ? largest : a + b;
}

qint64 declaredByteTotal(const QList<ModelPackAsset>& assets)
{
    qint64 total = 0;
    for (const ModelPackAsset& asset : assets)
        total = saturatingAdd(total, asset.byteCount);
    return total;
}

ModelPackProgress progressForManifest(ModelPackProgressPhase phase, const ModelPackManifest& manifest)
{
    const qint64 total = declaredByteTotal(manifest.assets);
    return ModelPackProgress{phase, phase == ModelPackProgressPhase::complete ? total : 0, total, std::nullopt};
}

Status<ModelPackError> checkPinnedFileAttributes(const FileStatus& status, const ModelPackAsset& asset, bool singleLink)
{
    // Tested before the regular-file check so that a link gets its own error.
    if (status.type == FileType::symbolicLink)
        return fail(ModelPackError::symbolicLinkNotAllowed(asset.relativePath));
    if (status.type != FileType::regular || (singleLink && status.linkCount != 1))
        return fail(ModelPackError::missingSourceAsset(asset.relativePath));
    if (status.size != asset.byteCount)
        return fail(ModelPackError::unexpectedFileSize(asset.relativePath));
    return success();
}

Result<FileHexDigest, ModelPackStoreError> sha256HexOfFile(ReadableFile& file, const CancellationToken& token,
                                                           qint64 maxBytes,
                                                           const std::function<void(qint64)>& afterPiece)
{
    if (token.isCancelled())
        return fail(CancellationError{});
    Sha256 hash;
    qint64 read = 0;
    auto streamed = file.stream(maxBytes, [&](QByteArrayView piece) {
        hash.add(piece);
        read += piece.size();
        if (afterPiece)
            afterPiece(read);
        // False stops the stream after this piece; `stopped` then tells a cancellation from an
        // ordinary end of reading.
        return !token.isCancelled();
    });
    if (!streamed)
        return fail(streamed.error());
    if (streamed->stopped)
        return fail(CancellationError{});
    return FileHexDigest{hash.hexDigest(), read};
}

} // namespace lumavoce
