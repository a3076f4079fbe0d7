#pragma once

// Streaming reads and copies from one open descriptor.
//
// ReadableFile opens a file once without following a final symbolic link (O_NOFOLLOW |
// O_NONBLOCK | O_CLOEXEC; below a SafeDirectory no folder on the way may be a link either) and
// keeps what fstat said of that descriptor, so a caller checks type, links and size and then
// reads, hashes or copies those very bytes. Unlike readFile it keeps nothing in memory and
// checks nothing itself: the caller decides what the facts allow.
//
// copyToNewFile streams from such a descriptor into a new file that it creates exclusively and
// owner-only (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600 unless said otherwise), hashing with
// SHA-256 as it goes, in pieces of at most 1 MiB, and syncs the copy to disk. It reads at most
// limit + 1 bytes, so a source that is, or grows, larger than the limit shows as limit + 1
// bytes without the copy running on. The caller may stop it after any piece. Below a
// SafeDirectory the mode change, writes and sync go through the folder's FileOperations, so
// tests can fail any of them.
//
// Blocking: call on a serial worker. Safe from any thread; one ReadableFile is used by one
// thread at a time.

#include "foundation/file_descriptor.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

struct stat;

namespace lumavoce {

inline constexpr qint64 streamPieceBytes = 1 << 20;

enum class FileType {
    regular,
    directory,
    symbolicLink,
    other, // FIFO, socket, device
};

// What the system says of one item, without following a link.
struct FileStatus {
    FileType type = FileType::other;
    qint64 size = 0;
    quint64 linkCount = 0;
    FileIdentity identity;
    bool operator==(const FileStatus&) const = default;
};

// What a stat, lstat or fstat said, as a FileStatus.
FileStatus fileStatusOf(const struct ::stat& info);

class ReadableFile {
public:
    // Opens `path` for reading; a final symbolic link is refused (symbolicLink).
    static Result<ReadableFile, SafeFileError> open(const QString& path);
    // Opens `relativePath` below `folder`; a link anywhere on the way is refused.
    static Result<ReadableFile, SafeFileError> open(const SafeDirectory& folder, const QString& relativePath);

    // fstat of the open descriptor, taken when it was opened.
    const FileStatus& status() const { return m_status; }
    // fstat of the open descriptor now: compared with status(), it tells whether the file was
    // changed (size, time, links) while it was open, by us or by a library reading its path.
    Result<FileStatus, SafeFileError> currentStatus() const;
    const QString& path() const { return m_path; }
    int descriptor() const { return m_fd.get(); }

    struct Streamed {
        qint64 bytes = 0;     // bytes handed to the sink
        bool stopped = false; // the sink asked to stop
    };
    // Reads on from the current offset until the end or until `maxBytes` bytes were read, in
    // pieces of at most streamPieceBytes; `sink` gets each piece and returns false to stop.
    Result<Streamed, SafeFileError> stream(qint64 maxBytes, const std::function<bool(QByteArrayView)>& sink);

private:
    ReadableFile(FileDescriptor fd, QString path, FileStatus status)
        : m_fd(std::move(fd))
        , m_path(std::move(path))
        , m_status(status)
    {
    }

    FileDescriptor m_fd;
    QString m_path;
    FileStatus m_status;
};

struct CopiedFile {
    qint64 size = 0;         // bytes copied: at most limit + 1
    QByteArray sha256;       // of the bytes copied (32 bytes)
    QByteArray leadingBytes; // the first (up to) copiedLeadingByteCount bytes, for signature checks
    bool stopped = false;    // the caller stopped it; no copy is left
};

inline constexpr qsizetype copiedLeadingByteCount = 16;

// Called after each piece written with the bytes copied so far; returns false to stop.
using CopyProgress = std::function<bool(qint64 copied)>;

// Copies what is left of `source` into the new file `relativePath` below `folder` (which must
// not exist), reading at most `limit` + 1 bytes. On a failure, or when stopped, the new file is
// removed again; on success it is synced to disk (the folder is not).
Result<CopiedFile, SafeFileError> copyToNewFile(ReadableFile& source, const SafeDirectory& folder,
                                                const QString& relativePath, qint64 limit,
                                                const CopyProgress& afterPiece = {}, int mode = ownerOnlyFileMode);
// The same into the new file at `path`; only its last component is guarded against links.
Result<CopiedFile, SafeFileError> copyToNewFile(ReadableFile& source, const QString& path, qint64 limit,
                                                const CopyProgress& afterPiece = {}, int mode = ownerOnlyFileMode);

} // namespace lumavoce
