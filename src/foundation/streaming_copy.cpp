/*
 * Streams an open descriptor into a newly created file in bounded chunks, hashing each chunk
 * before writing it so that size, digest and leading bytes describe the same data. The name is
 * checked and the target created first; after that one lambda does the work, and its result alone
 * decides whether the target is unlinked. Mode change, writes and sync go through the folder's
 * operations.
 */
#include "foundation/streaming_copy.h"

#include "foundation/digest.h"
#include "foundation/file_descriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumavoce {

namespace {

constexpr qint64 chunkSize = 1 << 20;
constexpr qsizetype leadingByteCount = 16;

// Repeats a call that a signal interrupted (EINTR); any other failure returns with errno still set
// for the caller.
template<class F>
auto retrying(F call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// A write may take fewer bytes than offered, so the rest is offered again: if 60 of 100 bytes are
// taken, the next call gets 40.
Status<SafeFileError> writeAll(const FileOperations& ops, int fd, const char* bytes, qint64 size, const QString& path)
{
    qint64 offset = 0;
    while (offset < size) {
        const ssize_t wrote =
            retrying([&] { return ops.write(fd, bytes + offset, static_cast<size_t>(size - offset)); });
        if (wrote < 0)
            return fail(SafeFileError::fromSystemError(errno, path));
        offset += wrote;
    }
    return success();
}

} // namespace

Result<StreamedCopy, SafeFileError> copyIntoNewFile(int sourceFd, const QString& sourcePath, qint64 maxBytes,
                                                    const SafeDirectory& folder, const QString& name, int mode)
{
    const QString targetPath = folder.path() + QLatin1Char('/') + name;
    // The name must be one plain component: a slash or ".." would let openat leave the folder, and
    // a NUL would cut the encoded name short.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QChar(0)))
        return fail(SafeFileError{SafeFileError::Kind::invalidName, targetPath, 0});
    const QByteArray encodedName = QFile::encodeName(name);
    const FileOperations& ops = folder.operations();
    FileDescriptor target(retrying([&] {
        return ::openat(folder.descriptor(), encodedName.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (target.get() < 0)
        return fail(SafeFileError::fromSystemError(errno, targetPath));

    const auto copy = [&]() -> Result<StreamedCopy, SafeFileError> {
        // The process's umask must not widen or narrow what the caller asked for.
        if (ops.changeMode(target.get(), static_cast<mode_t>(mode)) != 0)
            return fail(SafeFileError::fromSystemError(errno, targetPath));
        StreamedCopy result;
        Sha256 hash;
        QByteArray buffer(static_cast<qsizetype>(std::min(std::max<qint64>(maxBytes, 1), chunkSize)), Qt::Uninitialized);
        while (result.size < maxBytes) {
            const qint64 want = std::min<qint64>(maxBytes - result.size, buffer.size());
            const ssize_t got = retrying([&] { return ::read(sourceFd, buffer.data(), static_cast<size_t>(want)); });
            if (got < 0)
                return fail(SafeFileError::fromSystemError(errno, sourcePath));
            if (got == 0)
                break;
            const QByteArrayView piece(buffer.constData(), got);
            hash.add(piece);
            // The first read may be short, so the prefix can build up over several: reads of 10
            // and 100 bytes contribute 10 and then 6.
            if (result.leadingBytes.size() < leadingByteCount)
                result.leadingBytes.append(piece.first(std::min<qsizetype>(got, leadingByteCount - result.leadingBytes.size())));
            if (auto written = writeAll(ops, target.get(), buffer.constData(), got, targetPath); !written)
                return written.failure();
            result.size += got;
        }
        if (retrying([&] { return ops.sync(target.get()); }) != 0)
            return fail(SafeFileError::fromSystemError(errno, targetPath));
        // release() gives up ownership first, so the destructor cannot close the same number
        // again, and a close error still fails the copy.
        if (::close(target.release()) != 0)
            return fail(SafeFileError::fromSystemError(errno, targetPath));
        result.sha256 = hash.digest();
        return result;
    };
    auto copied = copy();
    if (!copied)
        ::unlinkat(folder.descriptor(), encodedName.constData(), 0);
    return copied;
}

} // namespace lumavoce
