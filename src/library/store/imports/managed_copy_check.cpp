/*
 * Decides whether a stored file still matches its recorded fingerprint, going from the cheap look
 * at its identity to a SHA-256 of its content when that look does not settle it. Both functions
 * pass times through the same helper, so a time stored from one compares equal in the other. A
 * file that cannot be examined comes back as an error, not as damage.
 */
#include "library/store/imports/managed_copy_check.h"

#include "foundation/digest.h"

namespace lumavoce {

namespace {

// The importer's limit: no managed copy is larger.
constexpr qint64 largestManagedCopy = 104857600;

QDateTime millisecondsOf(const FileIdentity& identity)
{
    // Integer division drops what lies below a millisecond: 1700000000123456789 ns becomes
    // 1700000000123 ms. Times are compared for equality, so each must be cut the same way.
    return QDateTime::fromMSecsSinceEpoch(identity.modifiedNanoseconds / 1000000, Qt::UTC);
}

} // namespace

std::optional<QDateTime> managedCopyModifiedAt(const QString& path)
{
    auto identity = fileIdentity(path);
    if (!identity)
        return std::nullopt;
    return millisecondsOf(*identity);
}

Result<ManagedCopyCheck, SafeFileError> checkManagedCopy(const QString& path, qint64 recordedSize,
                                                         const ManagedCopyFingerprint& recorded,
                                                         CancellationToken token, bool readsWholeCopy)
{
    auto identity = fileIdentity(path);
    if (!identity)
        return identity.failure();
    const QDateTime modifiedAt = millisecondsOf(*identity);
    if (!readsWholeCopy && recorded.sha256 && identity->size == recordedSize && recorded.modifiedAt == modifiedAt)
        return ManagedCopyCheck{};

    // Something changed (or nothing was proven yet): the bytes decide.
    FileReadOptions options;
    options.maxBytes = largestManagedCopy;
    options.sha256 = true;
    options.cancellation = std::move(token);
    auto digest = digestFile(path, options);
    if (!digest)
        return digest.failure();
    const QString sha256 = hexDigest(digest->sha256);
    if (recorded.sha256 && *recorded.sha256 != sha256)
        return ManagedCopyCheck{true, std::nullopt};
    // The time comes with the digest, not from the identity read earlier, which may be out of date
    // by now.
    const ManagedCopyFingerprint proven{sha256, millisecondsOf(digest->identity)};
    if (proven == recorded)
        return ManagedCopyCheck{};
    // Reached when the record had no digest or its time differs; a changed size alone ends above
    // without an update.
    return ManagedCopyCheck{false, proven};
}

} // namespace lumavoce
