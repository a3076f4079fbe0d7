#pragma once

// The export's private workspace: a fresh owner-only folder "Lumavoce-Pack-Export-<UUID>" in an
// owner-only "PackExports" folder under the user's cache location (on disk: a pack can be
// hundreds of MB). Removal touches it only while it is still the very folder that was made.
//
// Blocking: call on the export's worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/export/optional_pack_export_error.h"

#include <QString>

namespace lumavoce {

inline const QString exportWorkspacePrefix = QStringLiteral("Lumavoce-Pack-Export-");

struct ExportWorkspace {
    QString root; // the workspace folder
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const ExportWorkspace&) const = default;
};

// The cache location's "PackExports" folder (not created here).
QString defaultExportWorkspaceParent();

// Creates "PackExports"-like `parent` (0700) when missing, then a fresh workspace in it (0700,
// whatever the umask). A parent that does not resolve, or a workspace that is not a folder right
// after creation, is unsafeFile; a failure to create is passed on.
Result<ExportWorkspace, ExportFailure> makeExportWorkspace(const QString& parent = defaultExportWorkspaceParent());

// The open folder is the workspace that was made: a folder with its device and inode.
bool isExportWorkspace(const SafeDirectory& folder, const ExportWorkspace& workspace);

// Empties and removes the workspace if it is still the folder that was made (same name prefix,
// a folder, not a link, same device and inode); otherwise leaves everything alone. Links inside
// are unlinked, never followed. Never fails.
void removeExportWorkspace(const ExportWorkspace& workspace);

} // namespace lumavoce
