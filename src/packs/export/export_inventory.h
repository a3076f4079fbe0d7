#pragma once

// The rules a pack must obey to be exported, and the plain-text reuse notice that goes with it.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "packs/export/optional_pack_export_error.h"
#include "packs/manifest/model_pack_manifest.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

inline constexpr qint64 maximumExportPackBytes = 536870912;
inline constexpr qsizetype maximumExportAssets = 256;
inline constexpr qint64 maximumExportTextBytes = 262144;
inline constexpr qint64 maximumExportPathBytes = 1024;

// 1 to 100 bytes of ASCII letters, digits, "-", "_" and ".", and neither "." nor "..".
bool isSafeExportName(const QString& text);

// invalidInventory unless the manifest and the encoded descriptor obey the export rules;
// CancellationError when `token` is cancelled first.
Status<ExportFailure> validateExportInventory(const ModelPackManifest& manifest, const QByteArray& descriptor,
                                              const CancellationToken& token = {});

// The reuse notice, lines joined by line feeds, without a final line feed.
QString makeReuseReadme(const ModelPackManifest& manifest);

} // namespace lumavoce
