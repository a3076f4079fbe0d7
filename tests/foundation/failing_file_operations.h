#pragma once

// File operations that fail one chosen step with an error number, for tests of what a failed
// write leaves behind. Include as "foundation/failing_file_operations.h".

#include "foundation/file_operations.h"

#include <cerrno>

namespace lumavoce::testing {

class FailingFileOperations : public FileOperations {
public:
    enum class Step { none, makeFolder, changeMode, write, sync, rename, unlink };

    Step failing = Step::none;
    int error = EIO;
    // Calls of the failing step that still succeed before the first failure.
    int failAfter = 0;

    // Fails `step` from its (after + 1)-th call on.
    void failFrom(Step step, int after = 0)
    {
        failing = step;
        failAfter = after;
        m_calls = 0;
    }

    int makeFolder(int folderFd, const char* name, mode_t mode) const override
    {
        return fails(Step::makeFolder) ? refuse() : FileOperations::makeFolder(folderFd, name, mode);
    }
    int changeMode(int fd, mode_t mode) const override
    {
        return fails(Step::changeMode) ? refuse() : FileOperations::changeMode(fd, mode);
    }
    ssize_t write(int fd, const void* bytes, std::size_t size) const override
    {
        return fails(Step::write) ? refuse() : FileOperations::write(fd, bytes, size);
    }
    int sync(int fd) const override { return fails(Step::sync) ? refuse() : FileOperations::sync(fd); }
    int rename(int fromFolderFd, const char* from, int toFolderFd, const char* to, unsigned int flags) const override
    {
        return fails(Step::rename) ? refuse() : FileOperations::rename(fromFolderFd, from, toFolderFd, to, flags);
    }
    int unlink(int folderFd, const char* name, int flags) const override
    {
        return fails(Step::unlink) ? refuse() : FileOperations::unlink(folderFd, name, flags);
    }

private:
    bool fails(Step step) const { return failing == step && m_calls++ >= failAfter; }

    int refuse() const
    {
        errno = error;
        return -1;
    }

    mutable int m_calls = 0;
};

} // namespace lumavoce::testing
