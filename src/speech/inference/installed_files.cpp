#include "speech/inference/installed_files.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstdlib>

namespace lumavoce {

namespace {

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
    const QString canonical = QString::fromUtf8(realPath);
    const auto status = itemStatus(canonical);
    if (!status || !status->has_value() || (*status)->type != FileType::directory)
        return fail(OptionalSpeechError::unsafeAsset);
    return canonical;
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

    const auto directory = SafeDirectory::openRoot(validated->toLocalFile());
    if (!directory)
        return unsafe;
    // One descriptor, opened without following a link (a FIFO cannot block it), checked (a
    // regular file with one link, no longer than pinned) and read with its digest.
    auto contents = directory->readFile(name, FileReadOptions{expectedBytes, LinkPolicy::singleLink, true, token});
    if (!contents) {
        const SafeFileError& error = contents.error();
        if (error.kind == SafeFileError::Kind::cancelled)
            return fail(F(CancellationError{}));
        if (error.kind == SafeFileError::Kind::changedWhileReading)
            return invalid;
        if (error.kind == SafeFileError::Kind::ioFailure && error.systemError != 0)
            return fail(F(error));
        return unsafe;
    }
    // Shorter than pinned before the read began.
    if (contents->bytes.size() != expectedBytes)
        return unsafe;
    if (hexDigest(contents->sha256) != expectedSha256)
        return invalid;
    if (token.isCancelled())
        return fail(F(CancellationError{}));
    return std::move(contents->bytes);
}

} // namespace lumavoce
