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

namespace {

// The folder's own status, through its open descriptor.
std::optional<struct stat> folderStatus(const SafeDirectory& folder)
{
    struct stat info { };
    if (::fstat(folder.descriptor(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return info;
}

} // namespace

QString defaultExportWorkspaceParent()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/PackExports");
}

Result<ExportWorkspace, ExportFailure> makeExportWorkspace(const QString& parent)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    if (cleaned.isEmpty() || !QDir().mkpath(QFileInfo(cleaned).absolutePath()))
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    auto folder = SafeDirectory::openRoot(cleaned, true, ownerOnlyFolderMode);
    if (!folder)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    // The umask may have narrowed the mode further or, on an older folder, a user widened it.
    if (::fchmod(folder->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));

    const QString name = exportWorkspacePrefix + uuidText(QUuid::createUuid());
    auto made = folder->openDirectory(name, true, ownerOnlyFolderMode);
    if (!made)
        return fail(ExportFailure(made.error()));
    if (::fchmod(made->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    const auto status = folderStatus(*made);
    if (!status)
        return fail(ExportFailure(OptionalPackExportError::unsafeFile));
    return ExportWorkspace{folder->path() + QLatin1Char('/') + name, static_cast<quint64>(status->st_dev),
                           static_cast<quint64>(status->st_ino)};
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
    const auto status = folderStatus(*opened);
    if (!status || static_cast<quint64>(status->st_dev) != workspace.device
        || static_cast<quint64>(status->st_ino) != workspace.inode)
        return;
    if (auto names = opened->entries()) {
        for (const QString& entry : *names)
            [[maybe_unused]] const auto removed = removeTree(*opened, entry);
    }
    [[maybe_unused]] const auto removed = removeEmptyDirectory(*parent, name);
}

} // namespace lumavoce
