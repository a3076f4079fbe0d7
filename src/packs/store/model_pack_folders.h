#pragma once

// Where a pack lives under the language-pack folder: one folder per pack, named by the
// SHA-256 of its identifier, holding "Runtime" (the assets) and "Receipts" (the install
// receipt). The language-pack folder itself is the boundary both must stay inside.
// Only locations: nothing is created or opened here.

#include "packs/manifest/model_pack_manifest.h"

#include <QString>
#include <QStringList>

namespace lumavoce {

// The 64-character lower-case hexadecimal SHA-256 of the identifier's UTF-8 bytes. Identifiers
// that differ only in letter case name different folders.
QString modelPackKey(const QString& manifestID);

struct ModelPackFolders {
    QString packKey;
    QString packFolder;      // root/packKey
    QString runtimeFolder;   // root/packKey/Runtime
    QString receiptFolder;   // root/packKey/Receipts
    QString storageBoundary; // root

    static ModelPackFolders forManifest(const ModelPackManifest& manifest, const QString& root);

    // What every operation on the pack leases: the runtime folder first, the receipt folder second.
    QStringList leaseFolders() const { return {runtimeFolder, receiptFolder}; }

    bool operator==(const ModelPackFolders&) const = default;
};

} // namespace lumavoce
