#include "speech/inference/installed_files.h"

#include "foundation/digest.h"
#include "foundation/file_descriptor.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {

namespace {

constexpr qint64 readChunk = 1048576;

// A path without its trailing separators (the root stays "/").
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The path with every symbolic link resolved; a missing tail is kept as written under its
// nearest existing folder. A link that leads nowhere still exists as a link: it is not part of
// the missing tail, and a path that cannot be resolved gives an empty text.
QString resolvedPath(const QString& path)
{
    QString existing = path;
    QStringList missing;
    while (!existing.isEmpty() && existing != u'/' && !QFileInfo::exists(existing)
           && !QFileInfo(existing).isSymLink()) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    for (const QString& component : missing)
        resolved = withoutTrailingSlash(resolved) + u'/' + component;
    return resolved;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

Result<QUrl, OptionalSpeechError> validatedInstalledFileURL(const QUrl& location)
{
    const auto unsafe = fail(OptionalSpeechError::unsafeAsset);
    if (!location.isValid() || !location.isLocalFile())
        return unsafe;
    if (location.hasQuery() || location.hasFragment())
        return unsafe;
    const QString path = location.toLocalFile();
    if (path.isEmpty() || path.contains(QChar(0)))
        return unsafe;
    if (location.toString(QUrl::FullyEncoded).contains(QLatin1String("%00")))
        return unsafe;
    const QString plain = withoutTrailingSlash(path);
    if (!QDir::isAbsolutePath(plain) || QDir::cleanPath(plain) != plain)
        return unsafe;
    const QString resolved = resolvedPath(plain);
    if (resolved != plain)
        return unsafe;
    return QUrl::fromLocalFile(resolved);
}

Result<QString, OptionalSpeechError> canonicalBridgePath(const QUrl& folder)
{
    const auto validated = validatedInstalledFileURL(folder);
    if (!validated)
        return validated.failure();
    const QByteArray path = validated->toLocalFile().toUtf8();
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return fail(OptionalSpeechError::unsafeAsset);
    const QByteArray realPath(real);
    std::free(real);
    if (realPath.size() > 4096 || realPath != path)
        return fail(OptionalSpeechError::unsafeAsset);
    struct stat status {};
    if (::lstat(realPath.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(OptionalSpeechError::unsafeAsset);
    return QString::fromUtf8(realPath);
}

Result<QByteArray, InstalledAssetFailure> verifyInstalledAsset(const QString& name, const QUrl& folder,
                                                               qint64 expectedBytes, const QString& expectedSha256,
                                                               const CancellationToken& token)
{
    using F = InstalledAssetFailure;
    const auto unsafe = fail(F(OptionalSpeechError::unsafeAsset));
    const auto invalid = fail(F(OptionalSpeechError::invalidAsset));
    if (token.isCancelled())
        return fail(F(CancellationError{}));
    const auto validated = validatedInstalledFileURL(folder);
    if (!validated)
        return fail(F(validated.error()));
    // A NUL would end the name the system sees early: another file than the one named.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)) || name == u"."
        || name == u"..")
        return unsafe;
    if (expectedBytes < 1 || expectedBytes > maximumInstalledAssetBytes)
        return unsafe;

    const QByteArray folderPath = validated->toLocalFile().toUtf8();
    const FileDescriptor directory(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0)
        return unsafe;
    // O_NONBLOCK: a FIFO planted under the name must not block the open.
    const FileDescriptor file(::openat(directory.get(), name.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return unsafe;
    struct stat before {};
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_nlink != 1
        || before.st_size != expectedBytes)
        return unsafe;

    QByteArray bytes;
    bytes.reserve(expectedBytes);
    Sha256 digest;
    while (bytes.size() < expectedBytes) {
        if (token.isCancelled())
            return fail(F(CancellationError{}));
        const qint64 want = std::min<qint64>(expectedBytes - bytes.size(), readChunk);
        const qsizetype offset = bytes.size();
        bytes.resize(offset + want);
        ssize_t got;
        do {
            got = ::read(file.get(), bytes.data() + offset, size_t(want));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int error = errno;
            return fail(F(SafeFileError{SafeFileError::Kind::ioFailure, QString::fromUtf8(folderPath) + u'/' + name, error}));
        }
        bytes.resize(offset + got);
        if (got == 0)
            return invalid;
        digest.add(QByteArrayView(bytes.constData() + offset, got));
    }

    struct stat after {};
    if (::fstat(file.get(), &after) != 0 || !sameFile(before, after))
        return invalid;
    if (digest.hexDigest() != expectedSha256)
        return invalid;
    if (token.isCancelled())
        return fail(F(CancellationError{}));
    return bytes;
}

} // namespace lumavoce
