/*
 * Carries pack files into an export and checks them along the way. A source is opened below a
 * root, its status is compared with the pinned asset, and its bytes are hashed while they stream
 * into a new file; size, identity and digest are judged after the copy. The finished archive gets
 * a lighter check of type, size and first bytes. The failure tells the stage: unsafeFile for a bad
 * source or place, changedAsset for content that misses the pin, archiveFailed for the ZIP.
 */
#include "packs/export/export_file_primitives.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"
#include "packs/export/export_streaming_copy.h"

namespace lumavoce {

namespace {

Failure<ExportFailure> failWith(OptionalPackExportError error)
{
    return fail(ExportFailure(error));
}

// Device, inode, size, link count and modification time, as fstat says now.
bool sameIdentity(const FileStatus& before, const ReadableFile& file)
{
    // A status that can no longer be read counts as changed.
    const auto now = file.currentStatus();
    return now && *now == before;
}

// Failures that mean the target place is not a fresh file of ours.
bool isPlaceFailure(const SafeFileError& error)
{
    using Kind = SafeFileError::Kind;
    // The caller turns these kinds into unsafeFile; the others keep their own error.
    switch (error.kind) {
    case Kind::alreadyExists:
    case Kind::symbolicLink:
    case Kind::notDirectory:
    case Kind::notFound:
    case Kind::invalidName:
    case Kind::accessDenied:
        return true;
    default:
        return false;
    }
}

} // namespace

Result<ReadableFile, ExportFailure> openPackFileNoFollow(const SafeDirectory& root, const QString& relativePath)
{
    auto file = ReadableFile::open(root, relativePath);
    if (!file)
        return failWith(OptionalPackExportError::unsafeFile);
    return std::move(*file);
}

Status<ExportFailure> copyVerifiedAsset(ReadableFile source, const SafeDirectory& folder, const QString& destination,
                                        const ModelPackAsset& asset, const ExportCancellation& cancellation,
                                        const std::function<void(qint64)>& afterPiece)
{
    // Taken before any byte is read, as the baseline for sameIdentity after the copy.
    const FileStatus first = source.status();
    // A second hard link would let the bytes change through another name.
    if (first.type != FileType::regular || first.linkCount != 1 || first.size != asset.byteCount)
        return failWith(OptionalPackExportError::unsafeFile);
    // Both an unreadable status and an existing item are refused; a free name is a success that
    // holds no value.
    auto existing = itemStatus(folder, destination);
    if (!existing || existing->has_value())
        return failWith(OptionalPackExportError::unsafeFile);
    if (!cancellation.throwIfExportCancelled())
        return fail(ExportFailure(CancellationError{}));

    bool cancelled = false;
    auto copied = streamIntoNewFile(source, folder, destination, asset.byteCount, [&](qint64 bytes) {
        if (afterPiece)
            afterPiece(bytes);
        // Kept outside the callback so that a cancel seen at the last piece is not taken for a
        // complete copy.
        cancelled = cancellation.isCancelled();
        return !cancelled;
    });
    if (!copied) {
        if (isPlaceFailure(copied.error()))
            return failWith(OptionalPackExportError::unsafeFile);
        return fail(ExportFailure(copied.error()));
    }
    if (cancelled || copied->stopped)
        return fail(ExportFailure(CancellationError{}));
    // A short copy fails on size; a rewrite of equal length is left to the status comparison and
    // the digest.
    if (copied->size != asset.byteCount || !sameIdentity(first, source))
        return failWith(OptionalPackExportError::changedAsset);
    if (hexDigest(copied->sha256) != asset.sha256)
        return failWith(OptionalPackExportError::changedAsset);
    if (!cancellation.throwIfExportCancelled())
        return fail(ExportFailure(CancellationError{}));
    return success();
}

Status<ExportFailure> checkExportArchive(const SafeDirectory& workspace, const QString& name, qint64 byteLimit)
{
    auto file = ReadableFile::open(workspace, name);
    if (!file)
        return failWith(OptionalPackExportError::archiveFailed);
    const FileStatus& status = file->status();
    if (status.type != FileType::regular || status.linkCount != 1 || status.size < minimumExportArchiveBytes
        || status.size > byteLimit)
        return failWith(OptionalPackExportError::archiveFailed);
    QByteArray head;
    // Gathers until four bytes are held, so a signature split over two pieces still matches.
    auto read = file->stream(4, [&](QByteArrayView piece) {
        head.append(piece);
        return head.size() < 4;
    });
    // An archive without entries starts with "PK\x05\x06" instead and is refused here.
    if (!read || !head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return failWith(OptionalPackExportError::archiveFailed);
    return success();
}

} // namespace lumavoce
