#pragma once

// The export worker's body: verified copies of the installed assets, the pack descriptor and the
// reuse notice go into "Pack" in a fresh workspace; then the ZIP of "Pack" is written beside it,
// checked, and "Pack" removed, so a finished workspace holds only the archive. On every failure
// after the workspace was made, the workspace is removed.
//
// Blocking: call on the export's worker.

#include "foundation/result.h"
#include "packs/export/export_cancellation.h"
#include "packs/export/export_workspace.h"
#include "packs/export/optional_pack_export_error.h"
#include "packs/manifest/model_pack_manifest.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

inline const QString exportDescriptorName = QStringLiteral("Lumavoce-language-pack.json");
inline const QString exportReadmeName = QStringLiteral("README-REUSE.txt");
inline constexpr qint64 exportArchiveSlackBytes = 4194304;

struct ExportResult {
    QString archivePath; // the finished ZIP, inside the workspace
    ExportWorkspace workspace;
};

// "Lumavoce-<id>-<version>.zip".
QString exportArchiveName(const ModelPackManifest& manifest);

// `sourceRoot` is the pack's runtime folder (canonical, no link on its path); the workspace is
// made in `workspaceParent`. Expects a manifest that passed validateExportInventory.
Result<ExportResult, ExportFailure> buildExportArchive(const ModelPackManifest& manifest, const QByteArray& descriptor,
                                                       const QString& sourceRoot, const QString& workspaceParent,
                                                       const ExportCancellation& cancellation);

} // namespace lumavoce
