#pragma once

// FileDescriptor: owns a POSIX file descriptor and closes it when it goes out of scope.

#include <unistd.h>

#include <utility>

namespace lumavoce {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    // Gives up ownership without closing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace lumavoce
