/*
 * Opens a file once and does its reading, streaming and copying through that descriptor. An item
 * below a SafeDirectory is split into its holding folder and last component, then opened or
 * created relative to that folder's descriptor. Both copy functions end in copyInto, which creates
 * the target, sets its mode, and streams the source through one sink that writes, hashes and
 * counts. Reads and streams share the descriptor's offset, so a copy begins where earlier reading
 * ended, and nothing here rewinds it.
 */
#include "foundation/readable_file.h"

#include "foundation/digest.h"
#include "foundation/posix_calls.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {

namespace {

// The opened folder that holds `relativePath` below `folder` (a link on the way is refused),
// with the last component.
struct Parent {
    SafeDirectory opened; // closed when the item lies directly in `folder`
    QString leaf;
};

Result<Parent, SafeFileError> parentOf(const SafeDirectory& folder, const QString& relativePath)
{
    // Refusing here, before anything is opened, also guarantees that the leaf is neither empty nor
    // "." or "..".
    if (!posix::isPlainRelativePath(relativePath))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, posix::childPath(folder.path(), relativePath), 0});
    Parent parent;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        auto opened = folder.openDirectory(relativePath.left(slash));
        if (!opened)
            return opened.failure();
        parent.opened = std::move(*opened);
    }
    // For "a/b/c.txt" the slash is at 3, so "a/b" is opened and the leaf is "c.txt". Without a
    // slash, lastIndexOf gives -1 and mid(0) is the whole name.
    parent.leaf = relativePath.mid(slash + 1);
    return parent;
}

Status<SafeFileError> writeAll(const FileOperations& ops, int fd, QByteArrayView bytes, const QString& path)
{
    // One write may take fewer bytes than offered, so the loop goes on from the offset reached. An
    // empty piece succeeds without a call.
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t wrote = posix::retrying(
            [&] { return ops.write(fd, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset)); });
        if (wrote < 0)
            return fail(SafeFileError::fromSystemError(errno, path));
        offset += wrote;
    }
    return success();
}

// Creates `name` in `dirFd`, copies into it and syncs it; removes it again unless it succeeds.
Result<CopiedFile, SafeFileError> copyInto(ReadableFile& source, const FileOperations& ops, int dirFd,
                                           const QByteArray& name, const QString& path, qint64 limit,
                                           const CopyProgress& afterPiece, int mode)
{
    // The exclusive create fails when the name exists, and that return comes before the cleanup
    // below, so a file that was already there is never unlinked.
    FileDescriptor target(posix::retrying([&] { return ::openat(dirFd, name.constData(), posix::createFlags, mode); }));
    if (target.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    Sha256 hash;
    CopiedFile copied;
    // Carries the first failure through the steps; each later step runs only while this still
    // holds success, and cleanup happens in one place.
    Status<SafeFileError> written = success();
    // The process's umask must neither widen nor narrow what the caller asked for.
    if (ops.changeMode(target.get(), static_cast<mode_t>(mode)) != 0)
        written = fail(SafeFileError::fromSystemError(errno, path));
    if (written) {
        // The extra byte reveals an oversized source: with a limit of 100, a source of 250 bytes
        // stops at 101. The largest limit is used unchanged because adding 1 would overflow, and a
        // negative one reads nothing.
        const qint64 cap = limit < 0 ? 0 : (limit == std::numeric_limits<qint64>::max() ? limit : limit + 1);
        auto streamed = source.stream(cap, [&](QByteArrayView piece) {
            // A failed write also ends the stream by returning false, so the stream reports
            // "stopped" for it too. That is why `written` is tested before `stopped` is believed
            // further down.
            written = writeAll(ops, target.get(), piece, path);
            if (!written)
                return false;
            hash.add(piece);
            // The leading bytes may span pieces: if the first piece has 10 bytes, the next adds at
            // most 6.
            if (copied.leadingBytes.size() < copiedLeadingByteCount)
                copied.leadingBytes.append(piece.first(
                    std::min<qsizetype>(piece.size(), copiedLeadingByteCount - copied.leadingBytes.size())));
            copied.size += piece.size();
            // An empty callback means go on; calling an empty std::function would throw.
            return !afterPiece || afterPiece(copied.size);
        });
        if (!streamed)
            written = streamed.failure();
        else if (written && streamed->stopped)
            copied.stopped = true;
    }
    if (written && !copied.stopped && posix::retrying([&] { return ops.sync(target.get()); }) != 0)
        written = fail(SafeFileError::fromSystemError(errno, path));
    // Closed by hand so that an error reported by close fails the copy. It is not retried: on
    // Linux the descriptor is gone even after an interrupted close, and its number may already
    // belong to another thread's file.
    if (written && !copied.stopped && ::close(target.release()) != 0)
        written = fail(SafeFileError::fromSystemError(errno, path));
    if (!written || copied.stopped) {
        // The name is removed through the same folder descriptor it was created in, so a folder
        // renamed meanwhile makes no difference.
        target = FileDescriptor();
        ::unlinkat(dirFd, name.constData(), 0);
    }
    if (!written)
        return written.failure();
    // A stopped copy comes back as a result, not a failure, so callers must check `stopped` before
    // relying on the new file.
    copied.sha256 = hash.digest();
    return copied;
}

} // namespace

FileStatus fileStatusOf(const struct ::stat& info)
{
    FileStatus status;
    if (S_ISREG(info.st_mode))
        status.type = FileType::regular;
    else if (S_ISDIR(info.st_mode))
        status.type = FileType::directory;
    else if (S_ISLNK(info.st_mode))
        status.type = FileType::symbolicLink;
    status.size = static_cast<qint64>(info.st_size);
    status.linkCount = static_cast<quint64>(info.st_nlink);
    // The modification time is kept as nanoseconds in one number: 2 s and 5 ns become 2000000005.
    status.identity = FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                                   static_cast<qint64>(info.st_size),
                                   static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    return status;
}

Result<FileStatus, SafeFileError> ReadableFile::currentStatus() const
{
    // The status kept from opening is not updated, so it remains the baseline for comparisons.
    struct stat info { };
    if (::fstat(m_fd.get(), &info) != 0)
        return fail(SafeFileError::fromSystemError(errno, m_path));
    return fileStatusOf(info);
}

Result<ReadableFile, SafeFileError> ReadableFile::open(const QString& path)
{
    // A NUL would end the path early in the system call and open a different name than the one
    // given.
    if (path.isEmpty() || path.contains(QChar(0)))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, path, 0});
    FileDescriptor fd(posix::retrying([&] { return ::open(QFile::encodeName(path).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    return ReadableFile(std::move(fd), path, fileStatusOf(info));
}

Result<ReadableFile, SafeFileError> ReadableFile::open(const SafeDirectory& folder, const QString& relativePath)
{
    auto parent = parentOf(folder, relativePath);
    if (!parent)
        return parent.failure();
    // This may refer into `parent`, which must therefore live until the openat below is done.
    const SafeDirectory& holder = parent->opened.isOpen() ? parent->opened : folder;
    const QString path = posix::childPath(holder.path(), parent->leaf);
    const QByteArray name = QFile::encodeName(parent->leaf);
    FileDescriptor fd(
        posix::retrying([&] { return ::openat(holder.descriptor(), name.constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(SafeFileError::fromSystemError(errno, path));
    return ReadableFile(std::move(fd), path, fileStatusOf(info));
}

Result<ReadableFile::Streamed, SafeFileError> ReadableFile::stream(qint64 maxBytes,
                                                                   const std::function<bool(QByteArrayView)>& sink)
{
    Streamed streamed;
    QByteArray buffer;
    // The buffer matches small requests and is capped at one piece: 100 bytes for a maximum of
    // 100, 1 MiB for 5 MiB. The lower bound keeps the size valid when the maximum is zero or
    // negative, where the loop does not run.
    buffer.resize(static_cast<qsizetype>(std::clamp<qint64>(maxBytes, 1, streamPieceBytes)));
    while (streamed.bytes < maxBytes) {
        const qint64 want = std::min<qint64>(maxBytes - streamed.bytes, buffer.size());
        const ssize_t got =
            posix::retrying([&] { return ::read(m_fd.get(), buffer.data(), static_cast<size_t>(want)); });
        if (got < 0)
            return fail(SafeFileError::fromSystemError(errno, m_path));
        if (got == 0)
            break;
        // Counted before the sink answers, so the piece at which it stops is included.
        streamed.bytes += got;
        // The view points into a buffer that the next read overwrites; a sink must copy whatever
        // it keeps.
        if (!sink(QByteArrayView(buffer.constData(), got))) {
            streamed.stopped = true;
            break;
        }
    }
    return streamed;
}

Result<qint64, SafeFileError> ReadableFile::read(char* into, qint64 capacity)
{
    // Short reads are joined until the capacity is filled, so a total below the capacity means the
    // end was reached. After an error the count is lost, though the offset may have moved.
    qint64 total = 0;
    while (total < capacity) {
        const ssize_t got =
            posix::retrying([&] { return ::read(m_fd.get(), into + total, static_cast<size_t>(capacity - total)); });
        if (got < 0)
            return fail(SafeFileError::fromSystemError(errno, m_path));
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

Result<CopiedFile, SafeFileError> copyToNewFile(ReadableFile& source, const SafeDirectory& folder,
                                                const QString& relativePath, qint64 limit,
                                                const CopyProgress& afterPiece, int mode)
{
    auto parent = parentOf(folder, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& holder = parent->opened.isOpen() ? parent->opened : folder;
    return copyInto(source, folder.operations(), holder.descriptor(), QFile::encodeName(parent->leaf),
                    posix::childPath(holder.path(), parent->leaf), limit, afterPiece, mode);
}

Result<CopiedFile, SafeFileError> copyToNewFile(ReadableFile& source, const QString& path, qint64 limit,
                                                const CopyProgress& afterPiece, int mode)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "x.bin" gives ".", "/x.bin" gives "/" and "/a/x.bin" gives "/a".
    const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    const QString leaf = path.mid(slash + 1);
    if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..") || path.contains(QChar(0)))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, path, 0});
    // The shared directory flags are not used because they refuse a link at the folder itself,
    // which this overload accepts.
    FileDescriptor dirFd(posix::retrying(
        [&] { return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (dirFd.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, folder));
    return copyInto(source, FileOperations::system(), dirFd.get(), QFile::encodeName(leaf), path, limit, afterPiece,
                    mode);
}

} // namespace lumavoce
