/*
 * Turns a pack error into the sentence the user reads and defines when two errors are equal. Kinds
 * that concern a named item get a fixed lead with the detail appended; the last three kinds have
 * complete sentences and ignore the detail.
 */
#include "packs/manifest/model_pack_error.h"

#include "packs/manifest/canonical_text.h"

namespace lumavoce {

QString ModelPackError::message() const
{
    // There is no default branch, so a compiler that checks enum switches can point out a kind
    // without a sentence.
    switch (kind) {
    case Kind::invalidManifest:
        return QStringLiteral("The model pack manifest is invalid: ") + detail;
    case Kind::unsafeRelativePath:
        return QStringLiteral("The model pack contains an unsafe path: ") + detail;
    case Kind::missingSourceAsset:
        return QStringLiteral("A required model asset is missing: ") + detail;
    case Kind::symbolicLinkNotAllowed:
        return QStringLiteral("Model packs cannot contain symbolic links: ") + detail;
    case Kind::unexpectedFileSize:
        return QStringLiteral("A model asset has an unexpected size: ") + detail;
    case Kind::checksumMismatch:
        return QStringLiteral("A model asset failed integrity verification: ") + detail;
    case Kind::immutableRemoteRequired:
        return QStringLiteral("The model asset is not pinned to an immutable HTTPS source: ") + detail;
    case Kind::remoteSourceUnavailable:
        return QStringLiteral("No approved download source exists for: ") + detail;
    case Kind::rightsNotApproved:
        return QStringLiteral("This neural voice is awaiting technical, privacy, and rights review. "
                              "System speech remains available.");
    case Kind::receiptMismatch:
        return QStringLiteral("The installed voice pack does not match this reviewed manifest.");
    case Kind::notInstalled:
        return QStringLiteral("The neural voice pack is not installed. System speech remains available.");
    }
    // Reached when kind holds a value outside the enumerators.
    return {};
}

bool ModelPackError::operator==(const ModelPackError& other) const
{
    // The kind must match exactly, while a detail with a precomposed é equals one with e and a
    // combining accent.
    return kind == other.kind && canonicallyEqual(detail, other.detail);
}

} // namespace lumavoce
