/*
 * Makes a data folder's parents, opens the folder itself, then tries the lock file inside it once;
 * a step that fails for another reason than a held lock is reported as unavailable.
 */
#include "library/storage/data_folder_lock.h"

#include "foundation/file_lock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace lumavoce {

namespace {

DataFolderLockError unavailable(SafeFileError cause)
{
    return DataFolderLockError{DataFolderLockError::Kind::unavailable, std::move(cause)};
}

} // namespace

Result<DataFolderLock, DataFolderLockError> DataFolderLock::tryAcquire(const QString& requested)
{
    const QString folder = QDir::cleanPath(QFileInfo(requested).absoluteFilePath());
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent))
        return fail(unavailable(SafeFileError::fromSystemError(errno ? errno : EIO, parent)));
    auto opened = SafeDirectory::openRoot(folder, true);
    if (!opened)
        return fail(unavailable(opened.error()));
    // Three outcomes come back: an error, an empty optional when the lock is held elsewhere, or
    // the descriptor, which moves into the returned object.
    auto lock = tryLockFileIn(*opened, fileName);
    if (!lock)
        return fail(unavailable(lock.error()));
    if (!*lock)
        return fail(DataFolderLockError{DataFolderLockError::Kind::heldElsewhere,
                                        SafeFileError::fromSystemError(EWOULDBLOCK, opened->path() + u'/' + fileName)});
    return DataFolderLock(opened->path(), std::move(**lock));
}

} // namespace lumavoce
