/*
 * Makes and removes the folder that an export works in. Creation opens the parent, limits both
 * folders to their owner, and records the device and inode of the new one. Removal reopens the
 * folder by name and compares these numbers, so another folder found at the same path is left
 * alone. The ExportWorkspace value is the sole link between the two steps and must be kept
 * unchanged.
 */
#include "packs/export/export_workspace.h"

#include "foundation/uuid_text.h"
#include "foundation/folder_tree.h"
#include "foundation/safe_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

namespace lumavoce {

QString defaultExportWorkspaceParent()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/PackExports");
}

Result<ExportWorkspace, ExportFailure> makeExportWorkspace(const QString& parent)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    // Makes just the folders above the parent; the parent itself is left to openRoot, which is
    // given the owner-only mode.
    if (cleaned.isEmpty() || !QDir().mkpath(QFileInfo(cleaned).absolutePath()))
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    auto folder = SafeDirectory::openRoot(cleaned, true, ownerOnlyFolderMode);
    if (!folder)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    // The umask may have narrowed the mode further or, on an older folder, a user widened it.
    if (::fchmod(folder->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));

    // A random name per call keeps exports that share a parent apart.
    const QString name = exportWorkspacePrefix + uuidText(QUuid::createUuid());
    auto made = folder->openDirectory(name, true, ownerOnlyFolderMode);
    if (!made)
        return fail(ExportFailure(made.error()));
    if (::fchmod(made->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    // Read through the open folder rather than its path, so the numbers belong to the folder just
    // opened.
    const auto status = folderStatus(*made);
    if (!status || status->type != FileType::directory)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    return ExportWorkspace{folder->path() + QLatin1Char('/') + name, status->identity.device, status->identity.inode};
}

bool isExportWorkspace(const SafeDirectory& folder, const ExportWorkspace& workspace)
{
    const auto status = folderStatus(folder);
    return status && status->type == FileType::directory && status->identity.device == workspace.device
        && status->identity.inode == workspace.inode;
}

void removeExportWorkspace(const ExportWorkspace& workspace)
{
    const QFileInfo place(workspace.root);
    const QString name = place.fileName();
    if (!name.startsWith(exportWorkspacePrefix))
        return;
    auto parent = SafeDirectory::openRoot(place.absolutePath());
    if (!parent)
        return;
    // Opened without following a link, then identified by that very descriptor.
    auto opened = parent->openDirectory(name);
    if (!opened)
        return;
    if (!isExportWorkspace(*opened, workspace))
        return;
    // Results are dropped because cleanup is best effort: if an entry stays, the folder is not
    // empty and stays too.
    if (auto names = opened->entries()) {
        for (const QString& entry : *names)
            [[maybe_unused]] const auto removed = removeTree(*opened, entry);
    }
    [[maybe_unused]] const auto removed = removeEmptyDirectory(*parent, name);
}

} // namespace lumavoce
