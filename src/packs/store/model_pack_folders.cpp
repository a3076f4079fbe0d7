/*
 * Derives a pack's folder paths from the root and a hash of its identifier, so separators or dots
 * in an identifier never reach the path.
 */
#include "packs/store/model_pack_folders.h"

#include "foundation/digest.h"

#include <QDir>

namespace lumavoce {

QString modelPackKey(const QString& manifestID)
{
    return hexDigest(sha256(manifestID.toUtf8()));
}

ModelPackFolders ModelPackFolders::forManifest(const ModelPackManifest& manifest, const QString& root)
{
    ModelPackFolders folders;
    // Cleaning drops a trailing slash, so "/data/packs/" and "/data/packs" give equal folders.
    folders.storageBoundary = QDir::cleanPath(root);
    folders.packKey = modelPackKey(manifest.id);
    folders.packFolder = folders.storageBoundary + QLatin1Char('/') + folders.packKey;
    folders.runtimeFolder = folders.packFolder + QStringLiteral("/Runtime");
    folders.receiptFolder = folders.packFolder + QStringLiteral("/Receipts");
    return folders;
}

} // namespace lumavoce
