#include "library/import/document_importer.h"

#include "documents/managed_copy_digest_note.h"
#include "foundation/digest.h"
#include "foundation/file_note.h"
#include "foundation/safe_file.h"
#include "foundation/readable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumavoce {

namespace {

using ErrorKind = DocumentImportError::Kind;

DocumentImportError failure(ErrorKind kind)
{
    return DocumentImportError::of(kind);
}

QString lowerID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// The name without its extension, by the rule pathExtension uses: the text after the last "."
// of the last component, unless that dot starts the component.
QString withoutExtension(const QString& name)
{
    const qsizetype componentStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= componentStart || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

bool hasSignature(const QByteArray& leadingBytes, ManagedDocumentKind kind)
{
    return kind == ManagedDocumentKind::pdf ? leadingBytes.startsWith("%PDF-") : leadingBytes.startsWith("PK\x03\x04");
}

} // namespace

struct DocumentImporter::Core {
    QString root;
    qint64 maximumFileSizeBytes = 0;
    Clock now;
    const FileOperations* operations = nullptr;

    Result<ManagedDocument, DocumentImportError> import(const ImportRequest& request) const;
    Status<DocumentImportError> remove(const ManagedDocument& document) const;
};

DocumentImporter::DocumentImporter(QString rootDirectory, qint64 maximumFileSizeBytes, Clock now,
                                   const FileOperations& operations)
    : m_core(std::make_shared<Core>(Core{QDir::cleanPath(rootDirectory), maximumFileSizeBytes,
                                         now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }),
                                         &operations}))
    , m_worker(QStringLiteral("importer"))
{
}

DocumentImporter::~DocumentImporter() = default;

const QString& DocumentImporter::rootDirectory() const
{
    return m_core->root;
}

qint64 DocumentImporter::maximumFileSizeBytes() const
{
    return m_core->maximumFileSizeBytes;
}

QString DocumentImporter::managedFileName(const QUuid& id, ManagedDocumentKind kind)
{
    switch (kind) {
    case ManagedDocumentKind::pdf:
        return lowerID(id) + QStringLiteral(".pdf");
    case ManagedDocumentKind::epub:
        return lowerID(id) + QStringLiteral(".epub");
    case ManagedDocumentKind::other:
        break;
    }
    return {};
}

QString DocumentImporter::stagingFileName(const QUuid& id)
{
    return QLatin1Char('.') + lowerID(id) + QStringLiteral(".importing");
}

QCoro::Task<Result<ManagedDocument, DocumentImportError>> DocumentImporter::import(ImportRequest request)
{
    auto core = m_core;
    auto task = m_worker.run([core, request = std::move(request)] { return core->import(request); });
    co_return co_await std::move(task);
}

QCoro::Task<Status<DocumentImportError>> DocumentImporter::remove(ManagedDocument document)
{
    auto core = m_core;
    auto task = m_worker.run([core, document = std::move(document)] { return core->remove(document); });
    co_return co_await std::move(task);
}

Result<ManagedDocument, DocumentImportError> DocumentImporter::importNow(const ImportRequest& request) const
{
    return m_core->import(request);
}

Status<DocumentImportError> DocumentImporter::removeNow(const ManagedDocument& document) const
{
    return m_core->remove(document);
}

Result<ManagedDocument, DocumentImportError> DocumentImporter::Core::import(const ImportRequest& request) const
{
    const QUrl& source = request.source;
    if (!source.isLocalFile())
        return fail(failure(ErrorKind::sourceMustBeAFileURL));
    const QString extension = pathExtension(source);
    const QString lowered = extension.toLower();
    const ManagedDocumentKind kind = lowered == u"pdf" ? ManagedDocumentKind::pdf
        : lowered == u"epub"                           ? ManagedDocumentKind::epub
                                                       : ManagedDocumentKind::other;
    if (kind == ManagedDocumentKind::other)
        return fail(DocumentImportError::unsupportedFileType(extension));

    // One descriptor for every check and the copy: what was checked is what is copied. The open
    // follows no link, and a FIFO or device cannot block it.
    const QString sourcePath = source.toLocalFile();
    if (sourcePath.contains(QChar(0)))
        return fail(failure(ErrorKind::inaccessibleSource));
    auto sourceFile = ReadableFile::open(sourcePath);
    if (!sourceFile)
        return fail(failure(sourceFile.error().kind == SafeFileError::Kind::symbolicLink
                                ? ErrorKind::symbolicLinksAreNotSupported
                                : ErrorKind::inaccessibleSource));
    const FileStatus& info = sourceFile->status();
    if (info.type != FileType::regular)
        return fail(failure(ErrorKind::sourceIsNotARegularFile));
    if (info.size < 1)
        return fail(failure(ErrorKind::emptyFile));
    if (info.size > maximumFileSizeBytes)
        return fail(DocumentImportError::fileTooLarge(info.size, maximumFileSizeBytes));

    // Storage: the folder with its parents, owner-only, tightened again on every import.
    auto rootFolder = SafeDirectory::openRoot(root, true, ownerOnlyFolderMode);
    if (!rootFolder)
        return fail(failure(ErrorKind::unableToCreateStorage));
    rootFolder->setOperations(*operations);
    if (operations->changeMode(rootFolder->descriptor(), ownerOnlyFolderMode) != 0)
        return fail(failure(ErrorKind::unableToCreateStorage));

    const QString destination = managedFileName(request.id, kind);
    const QString staging = stagingFileName(request.id);
    auto existing = rootFolder->itemAttributes(destination);
    if (!existing)
        return fail(failure(ErrorKind::unableToCopy));
    if (*existing)
        return fail(failure(ErrorKind::destinationAlreadyExists));

    // A staging file left by an interrupted import goes; a folder there stays and fails the copy.
    (void)rootFolder->removeFile(staging);
    bool moved = false;
    const auto cleanUp = [&] {
        (void)rootFolder->removeFile(staging);
        if (moved)
            (void)rootFolder->removeFile(destination);
    };

    // The copy reads one byte over the limit, enough to see that a growing source outgrew it.
    auto copied = copyToNewFile(*sourceFile, *rootFolder, staging, maximumFileSizeBytes);
    if (!copied) {
        cleanUp();
        return fail(failure(ErrorKind::unableToCopy));
    }
    if (request.expectedSha256
        && hexDigest(copied->sha256).compare(*request.expectedSha256, Qt::CaseInsensitive) != 0) {
        cleanUp();
        return fail(failure(ErrorKind::unableToCopy));
    }
    if (copied->size < 1) {
        cleanUp();
        return fail(failure(ErrorKind::emptyFile));
    }
    if (copied->size > maximumFileSizeBytes) {
        cleanUp();
        return fail(DocumentImportError::fileTooLarge(copied->size, maximumFileSizeBytes));
    }
    if (!hasSignature(copied->leadingBytes, kind)) {
        cleanUp();
        return fail(failure(kind == ManagedDocumentKind::pdf ? ErrorKind::invalidPDFSignature
                                                             : ErrorKind::invalidEPUBSignature));
    }

    // Never over a file that appeared since the check above: it belongs to someone else.
    if (auto renamed = rootFolder->renameNoReplace(staging, destination); !renamed) {
        cleanUp();
        return fail(failure(renamed.error().kind == SafeFileError::Kind::alreadyExists
                                ? ErrorKind::destinationAlreadyExists
                                : ErrorKind::unableToCopy));
    }
    moved = true;
    const auto managed = ReadableFile::open(*rootFolder, destination);
    if (!managed || operations->changeMode(managed->descriptor(), ownerOnlyFileMode) != 0) {
        cleanUp();
        return fail(failure(ErrorKind::unableToCopy));
    }

    QString title = request.title ? *request.title : QFileInfo(sourcePath).fileName();
    title = withoutExtension(title);
    if (title.isEmpty())
        title = kind == ManagedDocumentKind::pdf ? QStringLiteral("Untitled PDF") : QStringLiteral("Untitled EPUB");
    // Kept with the copy for a library rebuilt without its records; a file system that keeps
    // no notes only loses that.
    (void)writeFileNote(managed->descriptor(), managedCopyTitleNote, title);
    (void)writeFileNote(managed->descriptor(), managedCopyDigestNote, hexDigest(copied->sha256));

    ManagedDocument document;
    document.id = request.id;
    document.displayName = title;
    document.localURL = QUrl::fromLocalFile(root + QLatin1Char('/') + destination);
    document.importedAt = now();
    document.fileSizeBytes = copied->size;
    return document;
}

Status<DocumentImportError> DocumentImporter::Core::remove(const ManagedDocument& document) const
{
    const ManagedDocumentKind kind = document.kind();
    if (kind == ManagedDocumentKind::other || !document.localURL.isLocalFile())
        return fail(failure(ErrorKind::invalidRemovalTarget));
    const QString expected = managedFileName(document.id, kind);
    const QString path = QDir::cleanPath(document.localURL.toLocalFile());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.left(slash) != root || path.mid(slash + 1) != expected)
        return fail(failure(ErrorKind::invalidRemovalTarget));

    auto rootFolder = SafeDirectory::openRoot(root);
    if (!rootFolder) {
        if (rootFolder.error().kind == SafeFileError::Kind::notFound)
            return success();
        return fail(failure(ErrorKind::unableToRemove));
    }
    rootFolder->setOperations(*operations);
    // A file or a link goes; a folder under that name is not ours to delete.
    if (auto removed = rootFolder->removeFile(expected); !removed)
        return fail(failure(ErrorKind::unableToRemove));
    return success();
}

} // namespace lumavoce
