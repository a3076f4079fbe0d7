/*
 * Forwards each file-changing step to one Linux system call, adding no retry or check, so callers
 * handle short writes, EINTR and errno themselves. The methods are virtual and hold no state, so a
 * derived class can replace single steps.
 */
#include "foundation/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {

int FileOperations::makeFolder(int folderFd, const char* name, mode_t mode) const
{
    return ::mkdirat(folderFd, name, mode);
}

int FileOperations::changeMode(int fd, mode_t mode) const
{
    return ::fchmod(fd, mode);
}

ssize_t FileOperations::write(int fd, const void* bytes, std::size_t size) const
{
    return ::write(fd, bytes, size);
}

int FileOperations::sync(int fd) const
{
    return ::fsync(fd);
}

int FileOperations::rename(int fromFolderFd, const char* from, int toFolderFd, const char* to, unsigned int flags) const
{
    return ::renameat2(fromFolderFd, from, toFolderFd, to, flags);
}

int FileOperations::unlink(int folderFd, const char* name, int flags) const
{
    return ::unlinkat(folderFd, name, flags);
}

const FileOperations& FileOperations::system()
{
    // Built on first use, once even when several threads arrive together.
    static const FileOperations operations;
    return operations;
}

} // namespace lumavoce
