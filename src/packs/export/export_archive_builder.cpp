/*
 * Copies a pack's assets into a staging folder inside a new workspace, adds the descriptor and a
 * readme, zips the copies, checks the archive and deletes the staging folder. buildExportArchive
 * vets the source root, creates the workspace and removes it again if fillAndArchive fails. The
 * source pack is read only while copying; the zip is made from the staged files. Cancellation is
 * polled between steps and also handed to the copying and zipping calls.
 */
#include "packs/export/export_archive_builder.h"

#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"
#include "foundation/safe_file.h"
#include "packs/export/export_file_primitives.h"
#include "packs/export/export_inventory.h"
#include "packs/export/export_zip_writer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumavoce {

namespace {

// Serves as both the staging folder's name and the prefix of the zip entries.
const QString packFolderName = QStringLiteral("Pack");

Failure<ExportFailure> failWith(OptionalPackExportError error)
{
    return fail(ExportFailure(error));
}

Failure<ExportFailure> cancelled()
{
    return fail(ExportFailure(CancellationError{}));
}

// Everything after the workspace exists; the caller removes the workspace when this fails.
Result<QString, ExportFailure> fillAndArchive(const ModelPackManifest& manifest, const QByteArray& descriptor,
                                              const SafeDirectory& root, const ExportWorkspace& workspace,
                                              const ExportCancellation& cancellation)
{
    auto folder = SafeDirectory::openRoot(workspace.root);
    // The workspace is reopened by its path, so the opened folder is compared with the workspace
    // record before anything is written into it.
    if (!folder || !isExportWorkspace(*folder, workspace))
        return failWith(OptionalPackExportError::unsafeFile);
    auto pack = folder->openDirectory(packFolderName, true);
    if (!pack)
        return fail(ExportFailure(pack.error()));

    QList<ModelPackAsset> assets = manifest.assets;
    std::stable_sort(assets.begin(), assets.end(),
                     [](const ModelPackAsset& a, const ModelPackAsset& b) { return a.relativePath < b.relativePath; });
    // Sum of the pinned sizes, which later sets the archive's size limit.
    qint64 total = 0;
    for (const ModelPackAsset& asset : assets) {
        if (cancellation.isCancelled())
            return cancelled();
        total += asset.byteCount;
        // Splits the path into folder and file name: for "voices/a.bin" the slash is at 6, left(6)
        // gives "voices" and mid(7) gives "a.bin".
        const qsizetype slash = asset.relativePath.lastIndexOf(u'/');
        auto parent = pack->openDirectory(asset.relativePath.left(slash), true);
        if (!parent)
            return fail(ExportFailure(parent.error()));
        auto source = openPackFileNoFollow(root, asset.relativePath);
        if (!source)
            return fail(source.error());
        if (auto copied =
                copyVerifiedAsset(std::move(*source), *parent, asset.relativePath.mid(slash + 1), asset, cancellation);
            !copied)
            return fail(copied.error());
    }
    // The loop polls only before each asset, so this catches a cancellation that arrives around
    // the end of the last copy.
    if (cancellation.isCancelled())
        return cancelled();
    if (auto written = pack->writeFileExclusively(exportDescriptorName, descriptor); !written)
        return fail(ExportFailure(written.error()));
    const QByteArray readme = makeReuseReadme(manifest).toUtf8();
    // Measured after encoding, so the limit counts UTF-8 bytes, not characters: an "é" counts as
    // two.
    if (readme.size() > maximumExportTextBytes)
        return failWith(OptionalPackExportError::invalidInventory);
    if (auto written = pack->writeFileExclusively(exportReadmeName, readme); !written)
        return fail(ExportFailure(written.error()));

    // Entries in name order, each under "Pack/", as zipping the folder gives.
    QStringList entries{exportDescriptorName, exportReadmeName};
    for (const ModelPackAsset& asset : assets)
        entries.append(asset.relativePath);
    // The assets are already in order, but the descriptor and readme were put in front and must be
    // merged in. Comparison is by character code, so "Zeta" comes before "alpha".
    std::sort(entries.begin(), entries.end());

    const QString archiveName = exportArchiveName(manifest);
    // Allows for the zip's own records on top of the file contents. The writer and the final check
    // get the same limit.
    const qint64 limit = total + exportArchiveSlackBytes;
    auto writer = ExportZipWriter::create(*folder, archiveName, limit);
    if (!writer)
        return fail(writer.error());
    for (const QString& entry : entries) {
        if (cancellation.isCancelled())
            return cancelled();
        // Each staged file is opened afresh and must be a regular file with a single link; a link
        // count of 2 would mean that another name reaches the same file.
        auto source = ReadableFile::open(*pack, entry);
        if (!source || source->status().type != FileType::regular || source->status().linkCount != 1)
            return failWith(OptionalPackExportError::archiveFailed);
        if (auto added = writer->add(packFolderName + u'/' + entry, *source, cancellation); !added)
            return fail(added.error());
    }
    if (auto finished = writer->finish(); !finished)
        return fail(finished.error());
    if (cancellation.isCancelled())
        return cancelled();
    if (auto checked = checkExportArchive(*folder, archiveName, limit); !checked)
        return fail(checked.error());
    // Leaves the archive without its staged copies. A failure here fails the whole export although
    // the zip is finished, and the caller then discards the workspace.
    if (auto removed = removeTree(*folder, packFolderName); !removed)
        return fail(ExportFailure(removed.error()));
    // A cancellation this late still wins over the finished archive.
    if (cancellation.isCancelled())
        return cancelled();
    return workspace.root + u'/' + archiveName;
}

} // namespace

QString exportArchiveName(const ModelPackManifest& manifest)
{
    return QStringLiteral("Lumavoce-") + manifest.id + u'-' + manifest.version + QStringLiteral(".zip");
}

Result<ExportResult, ExportFailure> buildExportArchive(const ModelPackManifest& manifest, const QByteArray& descriptor,
                                                       const QString& sourceRoot, const QString& workspaceParent,
                                                       const ExportCancellation& cancellation)
{
    if (cancellation.isCancelled())
        return cancelled();
    // The root must already be its own canonical form: no "..", no link anywhere on its path.
    if (!QFileInfo(sourceRoot).isAbsolute() || QDir::cleanPath(sourceRoot) != sourceRoot
        || QFileInfo(sourceRoot).canonicalFilePath() != sourceRoot)
        return failWith(OptionalPackExportError::unsafeFile);
    auto root = SafeDirectory::openRoot(sourceRoot);
    if (!root)
        return failWith(OptionalPackExportError::unsafeFile);
    // Created only once the source root has been accepted, so a refusal above leaves no workspace
    // to remove.
    auto workspace = makeExportWorkspace(workspaceParent);
    if (!workspace)
        return fail(workspace.error());
    auto archive = fillAndArchive(manifest, descriptor, *root, *workspace, cancellation);
    if (!archive) {
        removeExportWorkspace(*workspace);
        return fail(archive.error());
    }
    // The archive lies inside the workspace, so the two are returned together: whoever removes the
    // workspace also removes the file at this path.
    return ExportResult{*archive, *workspace};
}

} // namespace lumavoce
