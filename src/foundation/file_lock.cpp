#include "foundation/file_lock.h"

#include "foundation/readable_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace lumavoce {

Result<FileDescriptor, SafeFileError> lockFileIn(const SafeDirectory& folder, const QString& name)
{
    const QString path = folder.path() + QLatin1Char('/') + name;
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
    if (status.linkCount != 1)
        return fail(SafeFileError{SafeFileError::Kind::multipleLinks, path, 0});
    int locked = -1;
    do {
        locked = ::flock(lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    return lock;
}

} // namespace lumavoce
