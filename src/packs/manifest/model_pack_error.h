#pragma once

// The error vocabulary of pack operations. Each case that concerns one file or folder
// carries the name of what failed; the user only ever sees message().

#include <QString>

namespace lumavoce {

struct ModelPackError {
    enum class Kind {
        invalidManifest,         // detail: what is wrong with the manifest
        unsafeRelativePath,      // the offending path, or the storage root that failed
        missingSourceAsset,      // the asset's path, or the pack's display name
        symbolicLinkNotAllowed,  // path
        unexpectedFileSize,      // path
        checksumMismatch,        // path
        immutableRemoteRequired, // path
        remoteSourceUnavailable, // path
        rightsNotApproved,
        receiptMismatch,
        notInstalled,
    };

    Kind kind = Kind::invalidManifest;
    QString detail; // empty for the last three kinds

    static ModelPackError invalidManifest(const QString& detail) { return {Kind::invalidManifest, detail}; }
    static ModelPackError unsafeRelativePath(const QString& path) { return {Kind::unsafeRelativePath, path}; }
    static ModelPackError missingSourceAsset(const QString& path) { return {Kind::missingSourceAsset, path}; }
    static ModelPackError symbolicLinkNotAllowed(const QString& path) { return {Kind::symbolicLinkNotAllowed, path}; }
    static ModelPackError unexpectedFileSize(const QString& path) { return {Kind::unexpectedFileSize, path}; }
    static ModelPackError checksumMismatch(const QString& path) { return {Kind::checksumMismatch, path}; }
    static ModelPackError immutableRemoteRequired(const QString& path) { return {Kind::immutableRemoteRequired, path}; }
    static ModelPackError remoteSourceUnavailable(const QString& path) { return {Kind::remoteSourceUnavailable, path}; }
    static ModelPackError rightsNotApproved() { return {Kind::rightsNotApproved, {}}; }
    static ModelPackError receiptMismatch() { return {Kind::receiptMismatch, {}}; }
    static ModelPackError notInstalled() { return {Kind::notInstalled, {}}; }

    // The whole sentence shown to the user: a fixed lead followed directly by the detail.
    QString message() const;

    bool operator==(const ModelPackError& other) const;
};

} // namespace lumavoce
