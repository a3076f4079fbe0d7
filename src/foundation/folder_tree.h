#pragma once

// Looking at and removing items below a SafeDirectory without following any symbolic link.
// Every folder on the way is opened with O_NOFOLLOW | O_DIRECTORY, so a link swapped in
// anywhere is refused (or, when removing, unlinked itself) and never leads outside.
//
// Blocking: call on a serial worker. Safe from any thread.

#include "foundation/readable_file.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

#include <optional>

namespace lumavoce {

// What lies at `relativePath` below `folder`, the item itself (fstatat, AT_SYMLINK_NOFOLLOW):
// nothing when it, or a folder on the way, does not exist. Opens no file. A link on the way
// fails with symbolicLink; a final link is reported as FileType::symbolicLink.
Result<std::optional<FileStatus>, SafeFileError> itemStatus(const SafeDirectory& folder, const QString& relativePath);

// What lies at `path` itself (lstat: a final link is reported as FileType::symbolicLink, never
// followed): nothing when nothing is there (an empty path included). Opens nothing. For paths outside the folders the
// application walks from a root (a file the user picked, a shipped resource).
Result<std::optional<FileStatus>, SafeFileError> itemStatus(const QString& path);

// What the open folder itself is, through its descriptor (fstat).
Result<FileStatus, SafeFileError> folderStatus(const SafeDirectory& folder);

// The folder at `path` itself, opened: a final symbolic link is refused (symbolicLink), as is an
// item that is no folder (notDirectory); the folders on the way are followed, as any path open
// follows them. What was opened must be what stood at the path (same device and inode), so a
// link swapped in meanwhile is refused too. The opened folder's path() is canonical.
Result<SafeDirectory, SafeFileError> openFolderNoFollow(const QString& path);

// Removes the folder `relativePath` if it is empty (AT_REMOVEDIR): true when removed, false
// when it still holds something. A missing folder counts as removed.
Result<bool, SafeFileError> removeEmptyDirectory(const SafeDirectory& folder, const QString& relativePath);

// Removes `relativePath` whatever it is: a file or link is unlinked (a link's target is never
// touched), a folder is emptied depth first and removed. A missing item is success.
Status<SafeFileError> removeTree(const SafeDirectory& folder, const QString& relativePath);

} // namespace lumavoce
