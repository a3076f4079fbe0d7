/*
 * Inspects, opens and removes items by descriptor, so that a path is not resolved again from the
 * top between two steps. For a relative path, parentOf first opens the folder that holds the item,
 * and the fstatat or unlinkat that follows names just the last component. Removal tries a plain
 * unlink first and treats the item as a folder when the system says so; emptyFolder then calls
 * itself for each level. An item that has already vanished counts as absent or removed, not as an
 * error.
 */
#include "foundation/folder_tree.h"

#include "foundation/posix_calls.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {

namespace {

// The folder that directly holds an item, plus the item's own name. The caller's folder is passed
// in again on each use because it stands in as the parent when no deeper folder was opened.
struct Parent {
    SafeDirectory opened; // closed when the item lies directly in the folder
    QString leaf;
    int descriptor(const SafeDirectory& folder) const
    {
        return opened.isOpen() ? opened.descriptor() : folder.descriptor();
    }
    QString path(const SafeDirectory& folder) const
    {
        return posix::childPath(opened.isOpen() ? opened.path() : folder.path(), leaf);
    }
};

Result<Parent, SafeFileError> parentOf(const SafeDirectory& folder, const QString& relativePath)
{
    if (!posix::isPlainRelativePath(relativePath))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, posix::childPath(folder.path(), relativePath), 0});
    Parent parent;
    // For "a/b/c" this opens "a/b" and leaves "c" as the leaf. For a bare "c" the index is -1,
    // nothing is opened, and mid(0) keeps the whole name.
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        auto opened = folder.openDirectory(relativePath.left(slash));
        if (!opened)
            return opened.failure();
        parent.opened = std::move(*opened);
    }
    parent.leaf = relativePath.mid(slash + 1);
    return parent;
}

// Empties the folder open as `fd` (which this call owns) depth first.
Status<SafeFileError> emptyFolder(int fd, const QString& path)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // close may overwrite errno, so it is saved first. After a successful fdopendir the stream
        // owns the descriptor and closedir closes it; on this path it must be closed by hand.
        const int error = errno;
        ::close(fd);
        return fail(SafeFileError::fromSystemError(error, path));
    }
    Status<SafeFileError> outcome = success();
    for (;;) {
        // readdir returns null both at the end and on an error. Clearing errno before each call is
        // what tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                outcome = fail(SafeFileError::fromSystemError(errno, path));
            break;
        }
        // The raw bytes go to the system calls and the decoded form serves the error text, so a
        // name that does not decode cleanly can still be removed.
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString child = posix::childPath(path, QFile::decodeName(name));
        if (::unlinkat(::dirfd(dir), name.constData(), 0) == 0 || errno == ENOENT)
            continue;
        // Linux answers EISDIR when asked to unlink a folder, while POSIX names EPERM. EPERM can
        // also mean a file that may not be removed; opening it as a folder then fails below and
        // ends the walk.
        if (errno != EISDIR && errno != EPERM) {
            outcome = fail(SafeFileError::fromSystemError(errno, child));
            break;
        }
        const int sub = ::openat(::dirfd(dir), name.constData(), posix::directoryFlags);
        if (sub < 0) {
            outcome = fail(SafeFileError::fromSystemError(errno, child));
            break;
        }
        // The nested call owns `sub` and closes it whether it succeeds or fails. The first failure
        // stops the walk at each level above, and what was already deleted stays deleted.
        if (outcome = emptyFolder(sub, child); !outcome)
            break;
        // If something was added to the folder after it was emptied, this fails and the error is
        // reported, not retried.
        if (::unlinkat(::dirfd(dir), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            outcome = fail(SafeFileError::fromSystemError(errno, child));
            break;
        }
    }
    ::closedir(dir);
    return outcome;
}

} // namespace

Result<std::optional<FileStatus>, SafeFileError> itemStatus(const QString& path)
{
    // The path is handed over as a C string, so a NUL would make lstat look at a shorter path than
    // the one given.
    if (path.contains(QChar(0)))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, path, 0});
    // An empty path names nothing, as the system says (ENOENT).
    if (path.isEmpty())
        return std::optional<FileStatus>();
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::optional<FileStatus>();
        return fail(SafeFileError::fromSystemError(errno, path));
    }
    return std::optional<FileStatus>(fileStatusOf(info));
}

Result<FileStatus, SafeFileError> folderStatus(const SafeDirectory& folder)
{
    struct stat info { };
    if (::fstat(folder.descriptor(), &info) != 0)
        return fail(SafeFileError::fromSystemError(errno, folder.path()));
    return fileStatusOf(info);
}

Result<SafeDirectory, SafeFileError> openFolderNoFollow(const QString& path)
{
    // The item is looked at before and after opening, because the check by path and the open are
    // separate steps and the item could be replaced between them.
    auto before = itemStatus(path);
    if (!before)
        return before.failure();
    if (!before->has_value())
        return fail(SafeFileError{SafeFileError::Kind::notFound, path, ENOENT});
    // The errors a plain open with O_NOFOLLOW | O_DIRECTORY reports.
    if ((*before)->type == FileType::symbolicLink)
        return fail(SafeFileError{SafeFileError::Kind::symbolicLink, path, ELOOP});
    if ((*before)->type != FileType::directory)
        return fail(SafeFileError{SafeFileError::Kind::notDirectory, path, ENOTDIR});
    auto opened = SafeDirectory::openRoot(path);
    if (!opened)
        return opened.failure();
    auto after = folderStatus(*opened);
    if (!after)
        return after.failure();
    // Device and inode together identify one item. A mismatch means the path led elsewhere by the
    // time it was opened, and it is reported like a link.
    if (after->identity.device != (*before)->identity.device || after->identity.inode != (*before)->identity.inode)
        return fail(SafeFileError{SafeFileError::Kind::symbolicLink, path, ELOOP});
    return std::move(*opened);
}

Result<std::optional<FileStatus>, SafeFileError> itemStatus(const SafeDirectory& folder, const QString& relativePath)
{
    auto parent = parentOf(folder, relativePath);
    if (!parent) {
        // A missing folder on the way means the item is missing too; other failures, such as a
        // link on the way, stay errors.
        if (parent.error().kind == SafeFileError::Kind::notFound)
            return std::optional<FileStatus>();
        return parent.failure();
    }
    struct stat info { };
    if (::fstatat(parent->descriptor(folder), QFile::encodeName(parent->leaf).constData(), &info, AT_SYMLINK_NOFOLLOW)
        != 0) {
        if (errno == ENOENT)
            return std::optional<FileStatus>();
        return fail(SafeFileError::fromSystemError(errno, parent->path(folder)));
    }
    return std::optional<FileStatus>(fileStatusOf(info));
}

Result<bool, SafeFileError> removeEmptyDirectory(const SafeDirectory& folder, const QString& relativePath)
{
    auto parent = parentOf(folder, relativePath);
    if (!parent)
        return parent.error().kind == SafeFileError::Kind::notFound ? Result<bool, SafeFileError>(true)
                                                                    : parent.failure();
    if (::unlinkat(parent->descriptor(folder), QFile::encodeName(parent->leaf).constData(), AT_REMOVEDIR) == 0
        || errno == ENOENT)
        return true;
    // POSIX lets a system report a folder that still has entries with either code.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return false;
    return fail(SafeFileError::fromSystemError(errno, parent->path(folder)));
}

Status<SafeFileError> removeTree(const SafeDirectory& folder, const QString& relativePath)
{
    auto parent = parentOf(folder, relativePath);
    if (!parent)
        return parent.error().kind == SafeFileError::Kind::notFound ? Status<SafeFileError>(success())
                                                                    : parent.failure();
    // This descriptor belongs to `parent` or to `folder`, so `parent` must stay alive until the
    // last unlinkat below.
    const int dirFd = parent->descriptor(folder);
    const QByteArray name = QFile::encodeName(parent->leaf);
    const QString path = parent->path(folder);
    // unlinkat does not follow a final link, so a link to a folder is removed here and its target
    // is never entered.
    if (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT)
        return success();
    if (errno != EISDIR && errno != EPERM)
        return fail(SafeFileError::fromSystemError(errno, path));
    const int sub = ::openat(dirFd, name.constData(), posix::directoryFlags);
    if (sub < 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    if (auto emptied = emptyFolder(sub, path); !emptied)
        return emptied;
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return fail(SafeFileError::fromSystemError(errno, path));
    return success();
}

} // namespace lumavoce
