/*
 * Stores and reads a short UTF-8 text as an extended attribute of a file. Writing works on a
 * descriptor the caller already holds, while reading opens the file itself and turns each failure
 * into "no note".
 */
#include "foundation/file_note.h"

#include "foundation/readable_file.h"

#include <QStringDecoder>

#include <cerrno>
#include <sys/xattr.h>

namespace lumavoce {

namespace {

QByteArray attributeName(const char* name)
{
    return QByteArrayLiteral("user.") + name;
}

} // namespace

Status<SafeFileError> writeFileNote(int descriptor, const char* name, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The limit counts encoded bytes, not characters: 2000 characters of three bytes each make
    // 6000 and are refused.
    if (bytes.size() > maximumFileNoteBytes)
        return fail(SafeFileError{SafeFileError::Kind::tooLarge, {}, 0});
    if (::fsetxattr(descriptor, attributeName(name).constData(), bytes.constData(), size_t(bytes.size()), 0) != 0)
        return fail(SafeFileError::fromSystemError(errno, {}));
    return success();
}

std::optional<QString> readFileNote(const SafeDirectory& folder, const QString& relativePath, const char* name)
{
    auto file = ReadableFile::open(folder, relativePath);
    if (!file)
        return std::nullopt;
    // The buffer is exactly the limit, so a longer attribute makes fgetxattr fail instead of being
    // cut.
    QByteArray bytes(maximumFileNoteBytes, Qt::Uninitialized);
    const ssize_t length =
        ::fgetxattr(file->descriptor(), attributeName(name).constData(), bytes.data(), size_t(bytes.size()));
    if (length < 0)
        return std::nullopt;
    bytes.truncate(qsizetype(length));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace lumavoce
