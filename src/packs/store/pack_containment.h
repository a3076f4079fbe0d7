#pragma once

// How the pack store reaches a pack's files: only through validated relative paths below the
// pack's runtime or receipt folder, with no symbolic link on the way, and with both folders
// strictly inside the storage boundary (the language-pack folder) when one is given.
//
// Every check walks from an opened folder with O_NOFOLLOW, and the files are then opened,
// created or removed relative to that folder's descriptor (SafeDirectory), never by path again.
// Blocking: runs on the store's worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/store/model_pack_store_error.h"

#include <QString>

#include <optional>

namespace lumavoce {

class PackContainment {
public:
    enum class Root { runtime, receipt };

    // The folders are standardised ("." and ".." removed); nothing is touched on disk.
    PackContainment(const QString& runtimeFolder, const QString& receiptFolder,
                    const std::optional<QString>& storageBoundary);
    // A copy has the same folders and opens the boundary afresh.
    PackContainment(const PackContainment& other);
    PackContainment& operator=(const PackContainment&) = delete;

    const QString& runtimeFolder() const { return m_runtime; }
    const QString& receiptFolder() const { return m_receipt; }
    const std::optional<QString>& storageBoundary() const { return m_boundary; }

    // Both folders lie strictly inside the boundary, with no link from the boundary (itself
    // included) down to them: else unsafeRelativePath "pack-storage-root", or the remainder's
    // path when it is not a plain relative path or meets a link.
    Status<ModelPackStoreError> checkStorageBoundary() const;

    // `relativePath` checked below `root`: a plain relative path (else unsafeRelativePath with
    // it) with no existing link on the way, the root itself included (unsafeRelativePath with
    // it). Parts that do not exist yet are allowed. Gives the validated path.
    Result<QString, ModelPackStoreError> containedPath(Root root, const QString& relativePath) const;

    // The root folder opened when it exists (nothing when it does not); a link there is
    // refused with unsafeRelativePath carrying `label`, and anything but a folder likewise.
    Result<std::optional<SafeDirectory>, ModelPackStoreError> openExistingRoot(Root root, const QString& label) const;
    // The root folder opened, made with its missing parents first when needed (owner-only);
    // a link or a non-folder there is refused with "runtime-root" or "receipt-root".
    Result<SafeDirectory, ModelPackStoreError> prepareRoot(Root root) const;

    // The receipt's name in the receipt folder, after the boundary check: invalidManifest
    // "unsafe receipt identifier" when the identifier is not path-safe.
    Result<QString, ModelPackStoreError> receiptFileName(const ModelPackManifest& manifest) const;
    // The receipt, or nothing when there is no receipt file. Whether it matches is the caller's.
    Result<std::optional<ModelPackReceipt>, ModelPackStoreError> readReceipt(const ModelPackManifest& manifest) const;
    // Prepares the receipt folder and replaces the receipt whole and atomically.
    Status<ModelPackStoreError> writeReceipt(const ModelPackReceipt& receipt, const ModelPackManifest& manifest) const;

private:
    const QString& folder(Root root) const { return root == Root::runtime ? m_runtime : m_receipt; }
    static QString label(Root root);
    // Opens the folder at `path` without following a link in it: through the boundary when
    // there is one (walked with O_NOFOLLOW), else after an lstat of the folder itself.
    Result<SafeDirectory, SafeFileError> openFolder(const QString& path, bool create) const;
    // The folder's path relative to the boundary.
    QString belowBoundary(const QString& path) const;
    // The boundary folder, opened once (it must not itself be a link: symbolicLink); nothing
    // when it does not exist and `create` is false.
    Result<const SafeDirectory*, SafeFileError> openedBoundary(bool create) const;

    QString m_runtime;
    QString m_receipt;
    std::optional<QString> m_boundary;
    // Opened on first use and kept for this object's life (one operation): every walk starts
    // from this descriptor.
    mutable std::optional<SafeDirectory> m_openedBoundary;
};

} // namespace lumavoce
