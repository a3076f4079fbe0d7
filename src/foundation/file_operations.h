#pragma once

// The system calls through which the safe-file helpers change the file system: make a folder,
// change a file's mode, write, synchronise, rename, unlink. A SafeDirectory performs them
// through its FileOperations, the system's own unless a test hands in one that fails a chosen
// step (permission tricks fail nothing for root, who runs the CI).
//
// Each call behaves like the system call it names: -1 with errno set on failure.

#include <sys/types.h>

#include <cstddef>

namespace lumavoce {

class FileOperations {
public:
    virtual ~FileOperations() = default;

    virtual int makeFolder(int folderFd, const char* name, mode_t mode) const; // mkdirat
    virtual int changeMode(int fd, mode_t mode) const;                         // fchmod
    virtual ssize_t write(int fd, const void* bytes, std::size_t size) const;  // write
    virtual int sync(int fd) const;                                            // fsync
    virtual int rename(int fromFolderFd, const char* from, int toFolderFd, const char* to,
                       unsigned int flags) const;                        // renameat2
    virtual int unlink(int folderFd, const char* name, int flags) const; // unlinkat

    // The system's own calls; lives as long as the process.
    static const FileOperations& system();
};

} // namespace lumavoce
