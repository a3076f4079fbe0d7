#pragma once

// The lock that makes one process the owner of a data folder: an exclusive flock on ".lock"
// inside the folder, taken before the store looks at anything there and held for the life of the
// process. A second process that cannot take it must leave the folder alone.
//
// Blocking only for the folder's creation; the lock itself is tried, never waited for. Any
// thread.

#include "foundation/file_descriptor.h"
#include "foundation/file_lock.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

namespace lumavoce {

struct DataFolderLockError {
    enum class Kind {
        heldElsewhere, // another process owns the folder
        unavailable,   // the folder or its lock file could not be made or opened (cause kept)
    };
    Kind kind = Kind::unavailable;
    SafeFileError cause;
    bool operator==(const DataFolderLockError&) const = default;
};

class DataFolderLock : public HeldFolderLock {
public:
    inline static const QString fileName = QStringLiteral(".lock");

    // Creates the folder (0700, parents as needed) when missing and tries its lock once. The
    // lock file must be a regular file of one link inside a folder that is no symbolic link.
    static Result<DataFolderLock, DataFolderLockError> tryAcquire(const QString& folder);

    // folder() is the data folder, canonical.

private:
    DataFolderLock(QString folder, FileDescriptor lock)
        : HeldFolderLock(std::move(folder), std::move(lock))
    {
    }
};

} // namespace lumavoce
