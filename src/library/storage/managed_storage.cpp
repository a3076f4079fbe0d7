/*
 * Checks places under the data folder and takes the lock of a managed folder. The checks look at
 * the item itself through linkStatus, so a symbolic link does not pass as the folder or file it
 * points to. ManagedStorage works downwards from m_root: the root comes first, then the folder
 * below it. Something present in the wrong form comes back as a StorageRecoveryError, a failed
 * system call mostly as a SafeFileError. No result is remembered between calls, so an answer holds
 * just for the moment it was given.
 */
#include "library/storage/managed_storage.h"

#include "foundation/file_lock.h"
#include "foundation/folder_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

namespace lumavoce {

namespace {

using R = StorageRecoveryError;
using InboxError = IncomingDocumentInbox::InboxError;

const QString documentPDFName = QStringLiteral("document.pdf");
const QString documentEPUBName = QStringLiteral("document.epub");
const QString readingPlanName = QStringLiteral("reading.json");

// Numbers without a kind of their own, such as ENOSPC, become ioFailure; systemError still holds
// the number for callers that must tell them apart.
SafeFileError systemError(const QString& path, int error)
{
    SafeFileError failure;
    failure.kind = error == ENOENT            ? SafeFileError::Kind::notFound
        : (error == EACCES || error == EPERM) ? SafeFileError::Kind::accessDenied
        : error == EEXIST                     ? SafeFileError::Kind::alreadyExists
                                              : SafeFileError::Kind::ioFailure;
    failure.path = path;
    failure.systemError = error;
    return failure;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The item itself (a link not followed), with ENOENT told apart as "nothing there".
std::optional<FileStatus> linkStatus(const QString& path, int* error)
{
    const auto status = itemStatus(path);
    // A successful call with an empty optional means nothing is there and becomes ENOENT; a failed
    // call keeps its own number. Callers may reuse one error variable, because it is written on
    // both paths.
    if (!status || !status->has_value()) {
        *error = status ? ENOENT : status.error().systemError;
        return std::nullopt;
    }
    *error = 0;
    return **status;
}

bool isRealDirectory(const FileStatus& status)
{
    return status.type == FileType::directory;
}

// Works on the text alone, which makes it a test that a name added no path levels: below "/d", the
// name "a/b" gives "/d/a" and the name ".." gives "/", and neither equals "/d".
QString parentOf(const QString& path)
{
    return QDir::cleanPath(path + QStringLiteral("/.."));
}

Status<SafeFileError> makeFolder(const QString& path)
{
    // mkdir makes a single level and fails with EEXIST when anything, even a dangling link,
    // already has the name, so success means the folder is new.
    if (::mkdir(native(path).constData(), 0700) != 0)
        return fail(systemError(path, errno));
    return success();
}

// Every name in a folder (not through a link), hidden ones included, without "." and "..".
Result<QStringList, SafeFileError> listNames(const QString& folder)
{
    auto opened = openFolderNoFollow(folder);
    if (!opened)
        return fail(systemError(folder, opened.error().systemError));
    auto names = opened->entries();
    if (!names)
        return fail(systemError(folder, names.error().systemError));
    return std::move(*names);
}

// The path with its nearest existing ancestor resolved (links followed) and the rest appended.
QString resolvedPath(const QString& path)
{
    QString existing = path;
    QStringList rest;
    // With just "/home/u" present, "/home/u/x/y" walks up twice and leaves x, y in rest; both are
    // then appended to the canonical form of "/home/u".
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = parentOf(existing);
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    for (const QString& part : std::as_const(rest))
        resolved = QDir::cleanPath(resolved + u'/' + part);
    return resolved;
}

std::optional<QUuid> canonicalLowerUUID(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    // Parsing accepts several spellings, such as braces or capitals, so the id is written back and
    // compared with the text. The null UUID is refused too.
    if (id.isNull() || id.toString(QUuid::WithoutBraces).toLower() != text)
        return std::nullopt;
    return id;
}

} // namespace

std::optional<QUuid> documentIDFromManagedFileName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // No dot gives -1, and a dot at 0, as in ".pdf", leaves no identifier before it.
    if (dot <= 0)
        return std::nullopt;
    const QString suffix = fileName.mid(dot);
    if (suffix != QLatin1String(".pdf") && suffix != QLatin1String(".epub"))
        return std::nullopt;
    return canonicalLowerUUID(fileName.left(dot));
}

std::optional<QUuid> documentIDFromStagingFileName(const QString& fileName)
{
    static const QString suffix = QStringLiteral(".importing");
    // The suffix has 10 characters and begins with a dot itself, so ".importing" alone passes the
    // first two tests with one shared dot. The size test asks for at least 11.
    if (!fileName.startsWith(u'.') || !fileName.endsWith(suffix) || fileName.size() < 1 + suffix.size())
        return std::nullopt;
    return canonicalLowerUUID(fileName.mid(1, fileName.size() - 1 - suffix.size()));
}

std::optional<QString> dataFolderOfManagedCopy(const QString& copyPath)
{
    const QString path = QDir::cleanPath(copyPath);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString documents = u'/' + documentsFolderName;
    // For "/data/Documents/x.pdf" the last slash is at 15 and "/Documents" is 10 long, so the root
    // is the first 5 characters, "/data". "/Documents/x.pdf" leaves an empty root and gives
    // nothing.
    if (slash < 0 || !QStringView(path).first(slash).endsWith(documents))
        return std::nullopt;
    const QString root = path.first(slash - documents.size());
    if (root.isEmpty())
        return std::nullopt;
    return root;
}

Status<ManagedStorageError> ManagedStorage::checkManagedRoot() const
{
    int error = 0;
    const auto status = linkStatus(m_root, &error);
    // A missing root is passed on as a file error of kind notFound; the unsafe refusal is for
    // something present that is no directory.
    if (!status)
        return fail(ManagedStorageError(systemError(m_root, error)));
    if (!isRealDirectory(*status))
        return fail(ManagedStorageError(R::unsafeManagedDirectory));
    return success();
}

Status<ManagedStorageError> ManagedStorage::documentsDirectory(bool create) const
{
    if (auto root = checkManagedRoot(); !root)
        return root;
    const QString folder = m_root + u'/' + documentsFolderName;
    if (parentOf(folder) != QDir::cleanPath(m_root))
        return fail(ManagedStorageError(R::unsafeManagedDirectory));
    // The listing compares names exactly, whereas a lookup by path on a case-insensitive file
    // system would accept "documents" for "Documents".
    auto listed = directoryListingContains(documentsFolderName, m_root);
    if (!listed)
        return listed.failure();
    if (*listed) {
        int error = 0;
        const auto status = linkStatus(folder, &error);
        if (!status)
            return fail(ManagedStorageError(systemError(folder, error)));
        if (!isRealDirectory(*status))
            return fail(ManagedStorageError(R::unsafeManagedDirectory));
        return success();
    }
    // Without create, a missing folder still ends in success, so success alone does not prove that
    // the folder exists.
    if (create) {
        if (auto made = makeFolder(folder); !made)
            return fail(ManagedStorageError(made.error()));
    }
    return success();
}

Result<QString, ManagedStorageError> ManagedStorage::pendingRemovalFolder(const QUuid& documentID) const
{
    if (auto root = checkManagedRoot(); !root)
        return root.failure();
    const QString parking = m_root + u'/' + pendingRemovalFolderName;
    int error = 0;
    if (const auto status = linkStatus(parking, &error)) {
        if (!isRealDirectory(*status))
            return fail(ManagedStorageError(R::unsafeManagedDirectory));
    } else if (error == ENOENT) {
        if (auto made = makeFolder(parking); !made)
            return fail(ManagedStorageError(made.error()));
    } else {
        return fail(ManagedStorageError(systemError(parking, error)));
    }

    const QString folder = parking + u'/' + documentID.toString(QUuid::WithoutBraces).toLower();
    // Going on requires ENOENT. A lookup that fails for another reason is reported as a collision
    // as well, since the name cannot be shown to be free.
    if (parentOf(folder) != QDir::cleanPath(parking) || linkStatus(folder, &error) || error != ENOENT)
        return fail(ManagedStorageError(R::quarantineCollision));
    if (auto made = makeFolder(folder); !made) {
        // Something can take the name between the lookup above and mkdir, which then fails with
        // EEXIST; that is the same collision, found later.
        if (made.error().kind == SafeFileError::Kind::alreadyExists)
            return fail(ManagedStorageError(R::quarantineCollision));
        return fail(ManagedStorageError(made.error()));
    }
    return folder;
}

Result<bool, ManagedStorageError> ManagedStorage::directoryListingContains(const QString& name, const QString& folder)
{
    int error = 0;
    // A missing folder simply lists nothing. Other lookup errors are left to listNames, which
    // fails on its own and reports them.
    if (!linkStatus(folder, &error) && error == ENOENT)
        return false;
    auto names = listNames(folder);
    if (!names)
        return fail(ManagedStorageError(names.error()));
    return names->contains(name);
}

bool ManagedStorage::isOwnedRegularFile(const QString& file, const QString& folder)
{
    if (parentOf(file) != QDir::cleanPath(folder))
        return false;
    int error = 0;
    const auto status = linkStatus(file, &error);
    // False covers a missing file, a link, another type and a failed lookup alike, so it must not
    // be read as proof that the file is gone.
    return status && status->type == FileType::regular;
}

Result<QMap<QString, QString>, ManagedStorageError> ManagedStorage::pendingRemovalEntries(const QString& folder)
{
    auto names = listNames(folder);
    if (!names)
        return fail(ManagedStorageError(names.error()));
    QMap<QString, QString> entries;
    for (const QString& name : std::as_const(*names)) {
        const QString file = folder + u'/' + name;
        // One unexpected name, hidden ones included, refuses the whole folder rather than being
        // skipped, so a caller never gets a partial map.
        const bool known = name == documentPDFName || name == documentEPUBName || name == readingPlanName;
        if (parentOf(file) != QDir::cleanPath(folder) || !known || !isOwnedRegularFile(file, folder)
            || entries.contains(name))
            return fail(ManagedStorageError(R::unsafeManagedDirectory));
        entries.insert(name, file);
    }
    if (entries.contains(documentPDFName) && entries.contains(documentEPUBName))
        return fail(ManagedStorageError(R::quarantineCollision));
    return entries;
}

Result<ManagedFolderLock, ManagedLockError> ManagedFolderLock::acquire(const QString& requested)
{
    const QString folder = QDir::cleanPath(requested);
    const QString parent = parentOf(folder);
    const QString resolvedParent = resolvedPath(parent);
    // Resolving must change nothing: if "/a" links to "/b", the parent "/a/x" resolves to "/b/x"
    // and is refused. A relative path is refused as well, because the resolved one is absolute.
    if (resolvedParent.isEmpty() || resolvedParent != parent)
        return fail(ManagedLockError(InboxError::unsafeFile));
    if (!QDir().mkpath(resolvedParent))
        return fail(ManagedLockError(systemError(resolvedParent, errno ? errno : EIO)));

    const QString working = resolvedParent + u'/' + QFileInfo(folder).fileName();
    int error = 0;
    if (!linkStatus(working, &error) && error == ENOENT) {
        // Another process may create the folder after the lookup, so alreadyExists is accepted
        // here; the status taken next decides whether what stands there is a folder.
        if (auto made = makeFolder(working); !made && made.error().kind != SafeFileError::Kind::alreadyExists)
            return fail(ManagedLockError(made.error()));
    }
    const auto status = linkStatus(working, &error);
    if (!status)
        return fail(ManagedLockError(systemError(working, error)));
    if (!isRealDirectory(*status))
        return fail(ManagedLockError(InboxError::unsafeFile));

    // The name could be replaced by a link after the status check, so the open refuses links
    // again, and the lock file is then reached from this descriptor, not by path.
    const auto directory = openFolderNoFollow(working);
    if (!directory)
        return fail(ManagedLockError(InboxError::unsafeFile));
    auto lock = lockFileIn(*directory, lockFileName);
    if (!lock)
        return fail(ManagedLockError(InboxError::unsafeFile));
    return ManagedFolderLock(working, std::move(*lock));
}

} // namespace lumavoce
