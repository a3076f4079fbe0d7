#include "library/storage/data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace lumavoce {

namespace {

DataFolderLockError unavailable(SafeFileError cause)
{
    return DataFolderLockError{DataFolderLockError::Kind::unavailable, std::move(cause)};
}

} // namespace

DataFolderLock::~DataFolderLock()
{
    if (m_lock.get() >= 0)
        ::flock(m_lock.get(), LOCK_UN);
}

Result<DataFolderLock, DataFolderLockError> DataFolderLock::tryAcquire(const QString& requested)
{
    const QString folder = QDir::cleanPath(QFileInfo(requested).absoluteFilePath());
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent))
        return fail(unavailable(SafeFileError::fromSystemError(errno ? errno : EIO, parent)));
    auto opened = SafeDirectory::openRoot(folder, true);
    if (!opened)
        return fail(unavailable(opened.error()));

    const QByteArray name = QFile::encodeName(fileName);
    FileDescriptor lock(
        ::openat(opened->descriptor(), name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    const QString lockPath = opened->path() + u'/' + fileName;
    if (lock.get() < 0)
        return fail(unavailable(SafeFileError::fromSystemError(errno, lockPath)));
    struct stat status { };
    if (::fstat(lock.get(), &status) != 0)
        return fail(unavailable(SafeFileError::fromSystemError(errno, lockPath)));
    if (!S_ISREG(status.st_mode))
        return fail(unavailable(SafeFileError{SafeFileError::Kind::notRegularFile, lockPath, 0}));
    if (status.st_nlink != 1)
        return fail(unavailable(SafeFileError{SafeFileError::Kind::multipleLinks, lockPath, 0}));
    int locked = -1;
    do {
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK)
            return fail(DataFolderLockError{DataFolderLockError::Kind::heldElsewhere,
                                            SafeFileError::fromSystemError(EWOULDBLOCK, lockPath)});
        return fail(unavailable(SafeFileError::fromSystemError(errno, lockPath)));
    }
    return DataFolderLock(opened->path(), std::move(lock));
}

} // namespace lumavoce
