#pragma once

// An exclusive lock held on a file inside a folder, so one process at a time owns the folder.
//
// Blocking: call on a serial worker. Safe from any thread.

#include "foundation/file_descriptor.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

#include <optional>

namespace lumavoce {

// Opens the file `name` directly in `folder`, creating it owner-only when it is missing (never
// through a symbolic link, never waiting on a FIFO), refuses anything but a regular file of one
// link, and waits for an exclusive flock on it. The lock lasts while the descriptor stays open.
Result<FileDescriptor, SafeFileError> lockFileIn(const SafeDirectory& folder, const QString& name);
// The same, tried once: nothing when another open file description holds the lock.
Result<std::optional<FileDescriptor>, SafeFileError> tryLockFileIn(const SafeDirectory& folder, const QString& name);

// A lock taken on a folder, held for the object's life. It is released explicitly on
// destruction, so a copy of the descriptor in a child that has not yet replaced itself cannot
// keep it. Move-only.
class HeldFolderLock {
public:
    HeldFolderLock(QString folder, FileDescriptor lock)
        : m_folder(std::move(folder))
        , m_lock(std::move(lock))
    {
    }
    HeldFolderLock(HeldFolderLock&&) noexcept = default;
    HeldFolderLock& operator=(HeldFolderLock&&) noexcept = default;
    ~HeldFolderLock();

    // The locked folder.
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    FileDescriptor m_lock;
};

} // namespace lumavoce
