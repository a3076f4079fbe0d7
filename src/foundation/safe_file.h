#pragma once

// The one way files are read and written.
//
// Reading opens with O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC (a symbolic link, a FIFO or a device
// can neither redirect nor block the read), checks the open descriptor with fstat (regular
// file, one hard link unless the caller allows more, size within the caller's cap), reads into
// memory (never mmap: a file cut short while mapped kills the process) and hashes the very same
// bytes when asked. A file that changes size while it is read is refused.
//
// Writing: atomic rewrites go to a temporary file in the same folder, which is fsync'ed,
// renamed over the target and followed by an fsync of the folder; exclusive writes create a new
// file (never replacing one), owner-only, synchronised to disk; moves never replace an existing
// file (renameat2 RENAME_NOREPLACE).
//
// Folders the application owns are walked with SafeDirectory: openat(O_NOFOLLOW | O_DIRECTORY)
// one component at a time from a root canonicalised once, so no component can be swapped for a
// link. Names given to SafeDirectory are relative paths of plain components (no "", "." or
// "..", no leading "/").
//
// All functions block: call them on a serial worker. They are safe from any thread.

#include "foundation/cancellation.h"
#include "foundation/file_descriptor.h"
#include "foundation/file_operations.h"
#include "foundation/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce {

struct SafeFileError {
    enum class Kind {
        notFound,            // nothing at the path
        accessDenied,        // no permission
        symbolicLink,        // the item (or a folder on the way) is a symbolic link
        notRegularFile,      // a folder, FIFO, socket or device where a file was expected
        notDirectory,        // a file where a folder was expected
        multipleLinks,       // a second hard link to a file that must have one
        tooLarge,            // larger than the caller's cap
        changedWhileReading, // the size changed between fstat and the end of the read
        cancelled,           // the caller's cancellation token stopped the read
        alreadyExists,       // an exclusive write or a move found something at the target
        invalidName,         // an empty, absolute or ".."-containing relative name; a NUL in any path
        ioFailure,           // any other failure of the system (errno kept)
    };

    Kind kind = Kind::ioFailure;
    QString path;
    int systemError = 0; // errno where the system reported one

    // The kind that a system error number stands for.
    static SafeFileError fromSystemError(int error, const QString& path);

    QString message() const;
    // The item was refused before any byte of it was read: it is not what the read accepts (a
    // link, not a regular file, a second hard link, over the cap, a refused name). The other
    // kinds are the system's answers (notFound, accessDenied, ioFailure) or happen while the
    // bytes are read (changedWhileReading, cancelled).
    bool isUnsafeItem() const;
    bool operator==(const SafeFileError&) const = default;

    static SafeFileError cancelled() { return SafeFileError{Kind::cancelled, {}, 0}; }
    bool isCancellation() const { return kind == Kind::cancelled; }
};

enum class LinkPolicy {
    singleLink,     // files the application owns or installed
    allowHardLinks, // read-only resources it ships, guarded by their digest instead
};

struct FileReadOptions {
    qint64 maxBytes = 0; // the cap: a larger file is refused (tooLarge)
    LinkPolicy links = LinkPolicy::singleLink;
    bool sha256 = false; // also hash the bytes read
    // Checked after every piece read (1 MiB): once cancelled, the read ends with Kind::cancelled.
    std::optional<CancellationToken> cancellation = std::nullopt;
};

// What identifies a file on disk, to notice that it was replaced or changed.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0; // since the epoch
    bool operator==(const FileIdentity&) const = default;
};

struct FileContents {
    QByteArray bytes;
    QByteArray sha256;     // 32 bytes when asked for, else empty
    FileIdentity identity; // of the descriptor that was read
};

// Size, digest and identity of a file hashed as it streams, without keeping its bytes.
struct FileDigest {
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    FileIdentity identity;
};

Result<FileContents, SafeFileError> readFile(const QString& path, const FileReadOptions& options);
Result<FileDigest, SafeFileError> digestFile(const QString& path, const FileReadOptions& options);
// Opens the file as readFile does and checks the descriptor by the same rules (regular file,
// links, cap) without reading it; gives the identity of what was opened.
Result<FileIdentity, SafeFileError> inspectFile(const QString& path, const FileReadOptions& options);

// Identity of the item at `path` itself (a symbolic link is not followed and is refused).
Result<FileIdentity, SafeFileError> fileIdentity(const QString& path);

// What an item is, read without following a symbolic link.
struct ItemAttributes {
    enum class Type { regularFile, directory, symbolicLink, other };
    Type type = Type::other;
    quint64 links = 0;
    qint64 size = 0;
    FileIdentity identity;
};

// Mode bits for new files and folders: owner-only unless said otherwise.
inline constexpr int ownerOnlyFileMode = 0600;
inline constexpr int ownerOnlyFolderMode = 0700;

Status<SafeFileError> writeFileAtomically(const QString& path, QByteArrayView bytes, int mode = ownerOnlyFileMode);
Status<SafeFileError> writeFileExclusively(const QString& path, QByteArrayView bytes, int mode = ownerOnlyFileMode);
Status<SafeFileError> renameNoReplace(const QString& from, const QString& to);

// A new file created exclusively and open for writing, for data that streams in (downloads).
// Move-only; dropping it closes the descriptor and ignores any error of that close.
class WritableFile {
public:
    WritableFile() = default;
    WritableFile(WritableFile&&) noexcept = default;
    WritableFile& operator=(WritableFile&&) noexcept = default;

    // Appends all of `bytes`.
    Status<SafeFileError> write(QByteArrayView bytes);
    // Overwrites `bytes` at `offset` (pwrite); the append position stays where it was.
    Status<SafeFileError> writeAt(qint64 offset, QByteArrayView bytes);
    // fsync: what was written is on disk.
    Status<SafeFileError> sync();
    // Closes the descriptor and reports the close's own error; the file is closed either way.
    Status<SafeFileError> close();

    bool isOpen() const { return m_fd.get() >= 0; }
    const QString& path() const { return m_path; }

private:
    friend class SafeDirectory;
    WritableFile(FileDescriptor fd, QString path)
        : m_fd(std::move(fd))
        , m_path(std::move(path))
    {
    }

    FileDescriptor m_fd;
    QString m_path;
};

// An open folder descriptor (RAII). Move-only.
class SafeDirectory {
public:
    SafeDirectory() = default;
    SafeDirectory(SafeDirectory&& other) noexcept;
    SafeDirectory& operator=(SafeDirectory&& other) noexcept;
    SafeDirectory(const SafeDirectory&) = delete;
    SafeDirectory& operator=(const SafeDirectory&) = delete;
    ~SafeDirectory();

    // Canonicalises `path` (it must exist) and opens it; the root of later walks. With `create`,
    // a missing last component is created with `mode` first.
    static Result<SafeDirectory, SafeFileError> openRoot(const QString& path, bool create = false,
                                                         int mode = ownerOnlyFolderMode);

    // Walks `relativePath` below this folder; with `create`, missing folders are made with
    // `mode`. A symbolic link anywhere on the way is refused.
    Result<SafeDirectory, SafeFileError> openDirectory(const QString& relativePath, bool create = false,
                                                       int mode = ownerOnlyFolderMode) const;

    Result<FileContents, SafeFileError> readFile(const QString& relativePath, const FileReadOptions& options) const;
    Result<FileDigest, SafeFileError> digestFile(const QString& relativePath, const FileReadOptions& options) const;
    Result<FileIdentity, SafeFileError> fileIdentity(const QString& relativePath) const;
    // The item itself (a link reports itself as a link); nothing when there is none.
    Result<std::optional<ItemAttributes>, SafeFileError> itemAttributes(const QString& relativePath) const;

    Status<SafeFileError> writeFileAtomically(const QString& relativePath, QByteArrayView bytes,
                                              int mode = ownerOnlyFileMode) const;
    Status<SafeFileError> writeFileExclusively(const QString& relativePath, QByteArrayView bytes,
                                               int mode = ownerOnlyFileMode) const;
    Status<SafeFileError> renameNoReplace(const QString& fromRelative, const QString& toRelative) const;
    // Creates a new, empty file (never replacing anything, never through a link) with `mode` and
    // hands it out open for writing.
    Result<WritableFile, SafeFileError> createFileExclusively(const QString& relativePath,
                                                              int mode = ownerOnlyFileMode) const;
    // Removes a file (not a folder); a missing file is success.
    Status<SafeFileError> removeFile(const QString& relativePath) const;
    // Names of the entries directly inside, without "." and "..", sorted.
    Result<QStringList, SafeFileError> entries() const;

    // The calls through which this folder and the folders opened from it change the file
    // system; the system's own unless a test injects failures. `operations` must outlive them.
    void setOperations(const FileOperations& operations) { m_operations = &operations; }
    const FileOperations& operations() const { return *m_operations; }

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The folder's path, for messages and for libraries that only take paths.
    const QString& path() const { return m_path; }

private:
    SafeDirectory(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }

    int m_fd = -1;
    QString m_path;
    const FileOperations* m_operations = &FileOperations::system();
};

} // namespace lumavoce
