/*
 * Opens a named lock file inside an already open folder, checks it, and takes an exclusive flock
 * on it. Both entry points share the open-and-check helper and differ in whether flock waits. The
 * returned descriptor is the lock itself, so an early return after a failure closes it and leaves
 * nothing held.
 */
#include "foundation/file_lock.h"

#include "foundation/readable_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace lumavoce {

namespace {

// The lock file opened and checked, not yet locked.
Result<FileDescriptor, SafeFileError> openLockFile(const SafeDirectory& folder, const QString& name)
{
    const QString path = folder.path() + QLatin1Char('/') + name;
    // The name must be one plain component: openat would follow a slash or ".." out of the folder,
    // and a NUL would cut the name short.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, path, 0});
    FileDescriptor lock(::openat(folder.descriptor(), QFile::encodeName(name).constData(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, ownerOnlyFileMode));
    if (lock.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    struct stat info { };
    if (::fstat(lock.get(), &info) != 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    const FileStatus status = fileStatusOf(info);
    if (status.type != FileType::regular)
        return fail(SafeFileError{SafeFileError::Kind::notRegularFile, path, 0});
    // The lock belongs to the inode, not the name. A count of 0, from a file unlinked just after
    // the open, is refused here too.
    if (status.linkCount != 1)
        return fail(SafeFileError{SafeFileError::Kind::multipleLinks, path, 0});
    return lock;
}

int flockRetrying(int descriptor, int operation)
{
    int locked = -1;
    do {
        // A signal can interrupt the wait, which is no failure, so the call is repeated.
        locked = ::flock(descriptor, operation);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

} // namespace

Result<FileDescriptor, SafeFileError> lockFileIn(const SafeDirectory& folder, const QString& name)
{
    auto lock = openLockFile(folder, name);
    if (!lock)
        return lock.failure();
    if (flockRetrying(lock->get(), LOCK_EX) != 0)
        return fail(SafeFileError::fromSystemError(errno, folder.path() + QLatin1Char('/') + name));
    return std::move(*lock);
}

Result<std::optional<FileDescriptor>, SafeFileError> tryLockFileIn(const SafeDirectory& folder, const QString& name)
{
    auto lock = openLockFile(folder, name);
    if (!lock)
        return lock.failure();
    if (flockRetrying(lock->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<FileDescriptor>();
        return fail(SafeFileError::fromSystemError(errno, folder.path() + QLatin1Char('/') + name));
    }
    return std::optional<FileDescriptor>(std::move(*lock));
}

HeldFolderLock::~HeldFolderLock()
{
    // A moved-from lock holds -1 and skips this.
    if (m_lock.get() >= 0)
        ::flock(m_lock.get(), LOCK_UN);
}

} // namespace lumavoce
