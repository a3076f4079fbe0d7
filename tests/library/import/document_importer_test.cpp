/*
 * Drives the importer with real files: a source is written to one temporary folder, imported into
 * a managed folder under another, and the returned document, the file modes and the folder's
 * contents are checked. A copy is first made under a staging name and then renamed to a name built
 * from the id, and the tests hold the importer to leaving neither behind when a step fails.
 * Failures and races are brought about through the file operations object that the importer is
 * given. One import and one removal go through the asynchronous versions, the others through
 * importNow and removeNow.
 */
#include "library/import/document_importer.h"

#include "support/bounded_wait.h"
#include "foundation/digest.h"
#include "foundation/failing_file_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using ErrorKind = DocumentImportError::Kind;
using testing::FailingFileOperations;

constexpr qint64 limit = 104857600;
// Given to the importer as its clock, so the import time can be compared exactly.
const QDateTime fixedTime = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC);
const QByteArray pdfBytes = "%PDF-1.7\nbody";
const QByteArray epubBytes = QByteArray("PK\x03\x04", 4) + "rest";

// Renames after putting a file at the target, as if another import got there first.
class RacingOperations : public FailingFileOperations {
public:
    QString racingPath;

    // The racer is written just before the real rename, after any earlier check for the target.
    // With racingPath empty the open fails and the rename goes on as usual, so tests that do not
    // set it see no racer. The arguments, flags included, are passed on unchanged.
    int rename(int fromFolderFd, const char* from, int toFolderFd, const char* to, unsigned int flags) const override
    {
        QFile racer(racingPath);
        if (racer.open(QIODevice::WriteOnly))
            racer.write("someone else's book");
        racer.close();
        return FailingFileOperations::rename(fromFolderFd, from, toFolderFd, to, flags);
    }
};

class Importer : public ::testing::Test {
protected:
    QString sourcePath(const QString& name) const { return m_sources.filePath(name); }
    // Not created by the fixture, so a test can tell from its existence whether the importer
    // touched storage.
    QString root() const { return m_data.filePath(QStringLiteral("Documents")); }
    QString managed(const QString& name) const { return root() + QLatin1Char('/') + name; }

    QUrl source(const QString& name, const QByteArray& bytes) const
    {
        QFile file(sourcePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return QUrl::fromLocalFile(sourcePath(name));
    }

    // Writes the head, then lengthens the file to the given size without writing the rest, which
    // reads as zeros; this makes a file of 100 MiB cheap.
    QUrl sparse(const QString& name, const QByteArray& head, qint64 size) const
    {
        QFile file(sourcePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(head);
        EXPECT_TRUE(file.resize(size));
        return QUrl::fromLocalFile(sourcePath(name));
    }

    // The default id is a new one for each call, so imports that do not name an id do not collide
    // on the managed name.
    Result<ManagedDocument, DocumentImportError> import(const QUrl& from, const QUuid& id = QUuid::createUuid(),
                                                        std::optional<QString> title = std::nullopt,
                                                        std::optional<QString> digest = std::nullopt)
    {
        return m_importer.importNow({from, id, std::move(title), std::move(digest)});
    }

    QStringList rootEntries() const
    {
        // Hidden and system entries are included so that a leftover staging file cannot escape the
        // checks, whatever its name. A folder that does not exist gives an empty list.
        return QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_data;
    QTemporaryDir m_sources;
    RacingOperations m_operations;
    // Must stay last: members are initialised in order of declaration, and this one uses m_data
    // through root() and takes m_operations. Tests change m_operations later and expect the
    // importer to see it, so it has to work on this very object.
    DocumentImporter m_importer{root(), limit, [] { return fixedTime; }, m_operations};
};

TEST_F(Importer, CopiesIntoAnOwnerOnlyManagedFile)
{
    const QUuid id = QUuid::fromString(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
    // The id is upper case and so is the extension; both are lower case in the managed name.
    const auto imported = import(source(QStringLiteral("Report.PDF"), pdfBytes), id);
    ASSERT_TRUE(imported) << imported.error().message().toStdString();
    const QString name = QStringLiteral("abcdef01-2345-4678-9abc-def012345678.pdf");
    EXPECT_EQ(imported->localURL, QUrl::fromLocalFile(managed(name)));
    EXPECT_EQ(imported->displayName, QStringLiteral("Report"));
    EXPECT_EQ(imported->fileSizeBytes, pdfBytes.size());
    EXPECT_EQ(imported->importedAt, fixedTime);
    EXPECT_EQ(imported->id, id);
    // Exactly one entry also means that the staging copy is gone.
    EXPECT_EQ(rootEntries(), QStringList{name});
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(managed(name)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(root()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QFile copy(managed(name));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), pdfBytes);

    // Through the worker, too; an existing folder is tightened again.
    ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
    const auto epub = testing::waitBounded(m_importer.import(
        {source(QStringLiteral("b.epub"), epubBytes), QUuid::createUuid(), std::nullopt, std::nullopt}));
    ASSERT_TRUE(epub && *epub);
    EXPECT_TRUE((*epub)->localURL.toLocalFile().endsWith(QStringLiteral(".epub")));
    ASSERT_EQ(::stat(QFile::encodeName(root()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Importer, TitlesDropTheExtensionOrFallBackByKind)
{
    // Without a title the file's name is used; an empty title falls back by kind. Whatever follows
    // the last dot goes, known extension or not, so Version 2.0 draft becomes Version 2, but a dot
    // at the very start or end removes nothing. Spaces are kept as they are.
    const std::tuple<const char*, std::optional<QString>, const char*> cases[] = {
        {"Report.PDF", std::nullopt, "Report"},
        {"x.pdf", QStringLiteral(""), "Untitled PDF"},
        {"x.epub", QStringLiteral(".epub"), ".epub"},
        {"x.epub", QStringLiteral("Notes.epub"), "Notes"},
        {"x.epub", QStringLiteral(" My  Book .txt"), " My  Book "},
        {"x.pdf", QStringLiteral("Version 2.0 draft"), "Version 2"},
        {"x.pdf", QStringLiteral("Ends with dot."), "Ends with dot."},
    };
    for (const auto& [file, title, shown] : cases) {
        const QString name = QString::fromUtf8(file);
        const auto imported =
            import(source(name, name.endsWith(QStringLiteral("pdf"), Qt::CaseInsensitive) ? pdfBytes : epubBytes),
                   QUuid::createUuid(), title);
        ASSERT_TRUE(imported) << file;
        EXPECT_EQ(imported->displayName, QString::fromUtf8(shown)) << file;
    }
}

TEST_F(Importer, RefusesBeforeTouchingStorage)
{
    ASSERT_TRUE(QDir().mkpath(sourcePath(QStringLiteral("folder.pdf"))));
    ASSERT_TRUE(QFile::link(source(QStringLiteral("target.pdf"), pdfBytes).toLocalFile(),
                            sourcePath(QStringLiteral("link.pdf"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(sourcePath(QStringLiteral("pipe.epub"))).constData(), 0600), 0);

    // Several entries are built so that a different check could not refuse them: README and
    // notes.TXT hold PDF bytes, the pipe ends in .epub, the link points to a good PDF, and the
    // large file starts with a PDF signature.
    const std::tuple<QUrl, DocumentImportError, const char*> cases[] = {
        {source(QStringLiteral("README"), pdfBytes), DocumentImportError::unsupportedFileType({}),
         "Lumavoce supports PDF and EPUB files, not .unknown files."},
        {source(QStringLiteral("notes.TXT"), pdfBytes), DocumentImportError::unsupportedFileType(QStringLiteral("TXT")),
         "Lumavoce supports PDF and EPUB files, not .TXT files."},
        {QUrl(QStringLiteral("https://example.com/a.pdf")), DocumentImportError::of(ErrorKind::sourceMustBeAFileURL),
         "Choose a PDF or EPUB stored on this computer."},
        {QUrl::fromLocalFile(sourcePath(QStringLiteral("link.pdf"))),
         DocumentImportError::of(ErrorKind::symbolicLinksAreNotSupported),
         "Linked files cannot be imported. Choose the original document."},
        {QUrl::fromLocalFile(sourcePath(QStringLiteral("folder.pdf"))),
         DocumentImportError::of(ErrorKind::sourceIsNotARegularFile), "The selected item is not a regular file."},
        {QUrl::fromLocalFile(sourcePath(QStringLiteral("pipe.epub"))),
         DocumentImportError::of(ErrorKind::sourceIsNotARegularFile), "The selected item is not a regular file."},
        {QUrl::fromLocalFile(sourcePath(QStringLiteral("missing.pdf"))),
         DocumentImportError::of(ErrorKind::inaccessibleSource),
         "The selected file could not be accessed. Try downloading it to this computer and opening it again."},
        {source(QStringLiteral("empty.pdf"), {}), DocumentImportError::of(ErrorKind::emptyFile),
         "The selected document is empty."},
        {sparse(QStringLiteral("big.pdf"), pdfBytes, limit + 1), DocumentImportError::fileTooLarge(limit + 1, limit),
         "The document is too large to import safely (104857601 bytes; limit 104857600 bytes)."},
    };
    for (const auto& [from, error, text] : cases) {
        const auto refused = import(from);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(), error) << text;
        EXPECT_EQ(refused.error().message(), QString::fromUtf8(text));
        // The folder must still be missing after each refusal, so these checks have to come before
        // storage is created.
        EXPECT_FALSE(QFileInfo::exists(root())) << text;
    }
}

TEST_F(Importer, SignaturesAreCheckedOnTheCopyAtTheLimit)
{
    // The first lacks the hyphen of %PDF-, the second is one byte short of the four-byte EPUB
    // signature, and the third has the PDF signature under the wrong extension.
    const std::pair<QUrl, ErrorKind> cases[] = {
        {source(QStringLiteral("a.pdf"), "%PDF 1.7"), ErrorKind::invalidPDFSignature},
        {source(QStringLiteral("b.epub"), QByteArray("PK\x03", 3)), ErrorKind::invalidEPUBSignature},
        {source(QStringLiteral("c.epub"), pdfBytes), ErrorKind::invalidEPUBSignature},
    };
    for (const auto& [from, kind] : cases) {
        const auto refused = import(from);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, kind);
        EXPECT_TRUE(rootEntries().isEmpty());
    }
    // The limit is inclusive: 104857600 bytes pass, while one byte more is refused in the test
    // above.
    const auto atLimit = import(sparse(QStringLiteral("limit.pdf"), pdfBytes, limit));
    ASSERT_TRUE(atLimit) << atLimit.error().message().toStdString();
    EXPECT_EQ(atLimit->fileSizeBytes, limit);
}

TEST_F(Importer, NoStagingFileOrDestinationSurvivesAFailedStep)
{
    const QUrl from = source(QStringLiteral("book.pdf"), pdfBytes);
    using Step = FailingFileOperations::Step;
    // changeMode: the folder, then the staging copy, then the managed copy.
    const std::tuple<Step, int, ErrorKind> cases[] = {
        {Step::write, 0, ErrorKind::unableToCopy},      {Step::sync, 0, ErrorKind::unableToCopy},
        {Step::rename, 0, ErrorKind::unableToCopy},     {Step::changeMode, 0, ErrorKind::unableToCreateStorage},
        {Step::changeMode, 1, ErrorKind::unableToCopy}, {Step::changeMode, 2, ErrorKind::unableToCopy},
    };
    for (const auto& [step, after, kind] : cases) {
        // The number is how many calls of the step succeed first, so changeMode with 2 fails on
        // the managed copy, when the file already bears its final name and that name must be
        // cleaned up too.
        m_operations.failFrom(step, after);
        const auto refused = import(from);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, kind) << int(step) << " after " << after;
        EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(u',').toStdString();
    }
    // With failures off the same source imports, so the failed attempts left nothing that blocks a
    // later one.
    m_operations.failing = FailingFileOperations::Step::none;
    EXPECT_TRUE(import(from));
}

TEST_F(Importer, ExistingAndRacingDestinationsAreNeverTouched)
{
    const QUuid id = QUuid::createUuid();
    const QUrl from = source(QStringLiteral("book.epub"), epubBytes);
    ASSERT_TRUE(import(from, id));
    const QString destination = managed(DocumentImporter::managedFileName(id, ManagedDocumentKind::epub));
    // The extra byte makes the second file different, so an overwrite would show in the contents
    // read below.
    const auto again = import(source(QStringLiteral("other.epub"), epubBytes + "x"), id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::destinationAlreadyExists);
    EXPECT_EQ(rootEntries().size(), 1);
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), epubBytes);

    // Another book's copy appears between the check and the move: it stays, only the staging copy goes.
    const QUuid raced = QUuid::createUuid();
    m_operations.racingPath = managed(DocumentImporter::managedFileName(raced, ManagedDocumentKind::epub));
    const auto lost = import(from, raced);
    m_operations.racingPath.clear();
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, ErrorKind::destinationAlreadyExists);
    QFile racer(managed(DocumentImporter::managedFileName(raced, ManagedDocumentKind::epub)));
    ASSERT_TRUE(racer.open(QIODevice::ReadOnly));
    EXPECT_EQ(racer.readAll(), "someone else's book");
    EXPECT_FALSE(QFileInfo::exists(managed(DocumentImporter::stagingFileName(raced))));
}

TEST_F(Importer, StaleStagingFilesAreReplacedButFoldersRefused)
{
    // No import has run yet, so the folder has to be made by hand before a stale file can be put
    // in it.
    ASSERT_TRUE(QDir().mkpath(root()));
    const QUuid id = QUuid::createUuid();
    QFile stale(managed(DocumentImporter::stagingFileName(id)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half a book");
    stale.close();
    ASSERT_TRUE(import(source(QStringLiteral("a.pdf"), pdfBytes), id));
    EXPECT_FALSE(QFileInfo::exists(managed(DocumentImporter::stagingFileName(id))));

    const QUuid blocked = QUuid::createUuid();
    const QString folder = managed(DocumentImporter::stagingFileName(blocked));
    // A child makes the folder non-empty, so its survival shows that nothing was deleted
    // recursively to make way for the staging file.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const auto refused = import(source(QStringLiteral("b.pdf"), pdfBytes), blocked);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::unableToCopy);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inside")));
}

TEST_F(Importer, AnExpectedDigestMustMatchTheStreamedCopy)
{
    const QUrl from = source(QStringLiteral("a.pdf"), pdfBytes);
    const QString digest = hexDigest(sha256(pdfBytes));
    ASSERT_TRUE(import(from, QUuid::createUuid(), std::nullopt, digest));
    // One byte changed after the digest was taken.
    QByteArray changed = pdfBytes;
    // Same length and same signature, so only the digest can tell the difference: the text ends in
    // bodX instead of body.
    changed[changed.size() - 1] = 'X';
    source(QStringLiteral("a.pdf"), changed);
    const QStringList before = rootEntries();
    const auto refused = import(from, QUuid::createUuid(), std::nullopt, digest);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::unableToCopy);
    EXPECT_EQ(rootEntries(), before);
}

TEST_F(Importer, RemovesOnlyItsOwnCopies)
{
    const QUuid id = QUuid::fromString(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
    const auto imported = import(source(QStringLiteral("a.pdf"), pdfBytes), id);
    ASSERT_TRUE(imported);
    const QString lowerName = DocumentImporter::managedFileName(id, ManagedDocumentKind::pdf);
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/sub")));
    // Tries a removal with a changed URL on an otherwise genuine document, and returns the error
    // text or the word removed, so a failed comparison shows what happened.
    const auto refusedAt = [&](const QString& path) {
        ManagedDocument document = *imported;
        document.localURL = QUrl::fromLocalFile(path);
        const auto removed = m_importer.removeNow(document);
        return removed ? QStringLiteral("removed") : removed.error().message();
    };
    const QString refusal = QStringLiteral("Lumavoce refused to remove a file outside managed document storage.");
    EXPECT_EQ(refusedAt(root() + QStringLiteral("/sub/") + lowerName), refusal);
    // Only the id's case differs: the extension is turned back to lower case, so an exact match of
    // the name is what refuses it.
    EXPECT_EQ(refusedAt(managed(lowerName.toUpper().replace(QStringLiteral(".PDF"), QStringLiteral(".pdf")))), refusal);
    EXPECT_EQ(refusedAt(managed(lowerName + QStringLiteral(".txt"))), refusal);
    EXPECT_EQ(refusedAt(m_sources.filePath(lowerName)), refusal);
    EXPECT_TRUE(QFileInfo::exists(managed(lowerName)));

    const auto removed = testing::waitBounded(m_importer.remove(*imported));
    ASSERT_TRUE(removed && *removed);
    EXPECT_FALSE(QFileInfo::exists(managed(lowerName)));
    // Removing a copy that is already gone counts as success, so a removal can be repeated.
    EXPECT_TRUE(m_importer.removeNow(*imported));

    // A folder under a copy's name is not deleted.
    ASSERT_TRUE(QDir().mkpath(managed(lowerName)));
    EXPECT_EQ(m_importer.removeNow(*imported).error().kind, ErrorKind::unableToRemove);
    EXPECT_TRUE(QFileInfo(managed(lowerName)).isDir());
}

} // namespace
} // namespace lumavoce
