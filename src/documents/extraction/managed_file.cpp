#include "documents/extraction/managed_file.h"

#include "foundation/safe_file.h"

#include <QFileInfo>

namespace lumavoce {
namespace {

// The name and the recorded size (the checks that need no file system).
bool hasValidNameAndRecordedSize(const ManagedDocument& document)
{
    if (!document.localURL.isLocalFile())
        return false;
    QString extension;
    switch (document.kind()) {
    case ManagedDocumentKind::pdf:
        extension = QStringLiteral("pdf");
        break;
    case ManagedDocumentKind::epub:
        extension = QStringLiteral("epub");
        break;
    case ManagedDocumentKind::other:
        return false;
    }
    const QString expected = document.id.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('.') + extension;
    if (QFileInfo(document.localURL.toLocalFile()).fileName() != expected)
        return false;
    return document.fileSizeBytes >= 1 && document.fileSizeBytes <= maximumManagedFileBytes;
}

} // namespace

bool isValidManagedFile(const ManagedDocument& document)
{
    if (!hasValidNameAndRecordedSize(document))
        return false;
    FileReadOptions options;
    options.maxBytes = document.fileSizeBytes;
    options.links = LinkPolicy::singleLink;
    // The item itself, never what a link points to; a FIFO cannot block the open.
    const auto identity = inspectFile(document.localURL.toLocalFile(), options);
    return identity && identity->size == document.fileSizeBytes;
}

std::optional<QByteArray> readValidManagedFile(const ManagedDocument& document)
{
    if (!hasValidNameAndRecordedSize(document))
        return std::nullopt;
    FileReadOptions options;
    // A file longer than recorded is refused before it is read.
    options.maxBytes = document.fileSizeBytes;
    options.links = LinkPolicy::singleLink;
    auto contents = readFile(document.localURL.toLocalFile(), options);
    if (!contents || contents->bytes.size() != document.fileSizeBytes)
        return std::nullopt;
    return std::move(contents->bytes);
}

} // namespace lumavoce
