/*
 * Exercises reading, digesting, writing, renaming and walking folders against real files in a
 * temporary directory, one fresh directory per fixture test. Tests set up files with plain Qt or
 * system calls, run the operation through a path or through an opened SafeDirectory, then look at
 * the disk again with plain calls. Refusals are checked by error kind, and often by listing the
 * directory to show that no stray file remains. The later write tests give the SafeDirectory
 * replaceable file operations, so that a chosen step fails with EIO while the old contents must
 * survive.
 */
#include "foundation/digest.h"
#include "foundation/failing_file_operations.h"
#include "foundation/safe_file.h"
#include "foundation/safe_file_pieces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = SafeFileError::Kind;

class SafeFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Uses plain QFile rather than the functions under test, so a fault in them can't hide in the
    // setup. The bytes reach the disk when the QFile is destroyed at the end of this helper. A
    // failed ASSERT here leaves the helper but not the calling test.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The marker text keeps a file that can't be opened apart from one that is empty. QFile
    // follows symbolic links, so a link's name gives the contents of its target.
    QByteArray contents(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(SafeFile, ReadsBytesAndTheirDigest)
{
    write(QStringLiteral("book"), "abc");
    // The cap equals the file's size: three bytes under maxBytes 3 are accepted, so the limit is
    // inclusive.
    const auto read = readFile(path(QStringLiteral("book")), {.maxBytes = 3, .sha256 = true});
    ASSERT_TRUE(read.hasValue()) << read.error().message().toStdString();
    EXPECT_EQ(read->bytes, "abc");
    // A literal is compared here because checking against sha256() would only compare the code
    // with itself.
    EXPECT_EQ(hexDigest(read->sha256),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(read->identity, *fileIdentity(path(QStringLiteral("book"))));

    const auto digest = digestFile(path(QStringLiteral("book")), {.maxBytes = 3});
    EXPECT_EQ(digest->sha256, read->sha256);
    EXPECT_EQ(digest->size, 3);

    // An empty file is a valid read even with a cap of zero. It must give empty bytes and not an
    // error.
    write(QStringLiteral("empty"), {});
    EXPECT_EQ(readFile(path(QStringLiteral("empty")), {.maxBytes = 0})->bytes, QByteArray());
}

TEST_F(SafeFile, CancelledTokenEndsTheReadAtTheNextPiece)
{
    const qint64 size = 3 << 20;
    write(QStringLiteral("large"), QByteArray(size, 'x'));
    CancellationToken token;
    // The options hold a copy of the token, and copies share one state: cancelling the local token
    // below also cancels the one in here.
    const FileReadOptions options{.maxBytes = size, .sha256 = true, .cancellation = token};
    // This read with the same options succeeds first, so the failures below can come from nothing
    // but the cancellation.
    ASSERT_TRUE(readFile(path(QStringLiteral("large")), options).hasValue());

    token.cancel();
    const auto read = readFile(path(QStringLiteral("large")), options);
    ASSERT_FALSE(read.hasValue());
    EXPECT_TRUE(isCancellation(read.error()));
    // A cancelled read words its message like the general cancellation error, so both look the
    // same to whoever shows it.
    EXPECT_EQ(read.error().message(), CancellationError{}.message());
    const auto digest = digestFile(path(QStringLiteral("large")), options);
    ASSERT_FALSE(digest.hasValue());
    EXPECT_EQ(digest.error().kind, Kind::cancelled);
    // Reading through an opened folder must honour the token just as reading by path does.
    auto folder = SafeDirectory::openRoot(m_dir.path());
    ASSERT_TRUE(folder.hasValue());
    EXPECT_EQ(folder->readFile(QStringLiteral("large"), options).error().kind, Kind::cancelled);
}

TEST_F(SafeFile, RefusesWhatIsNotOneRegularFileWithinTheCap)
{
    write(QStringLiteral("target"), "12345");
    write(QStringLiteral("linked"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("target"))).constData(),
                        QFile::encodeName(path(QStringLiteral("symlink"))).constData()),
              0);
    // After this the file has two names and a link count of 2.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("linked"))).constData(),
                     QFile::encodeName(path(QStringLiteral("second link"))).constData()),
              0);
    // Nothing opens the other end, so an ordinary blocking open for reading would hang the test at
    // this file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);

    struct Case {
        QString file;
        FileReadOptions options;
        Kind expected;
        // Refused before any byte was read.
        bool unsafeItem;
    };
    // The rows cover a link, two items that are no regular files, a second hard link, a cap one
    // byte too small (5 bytes against 4), a missing file and a file whose reported size is wrong.
    // A missing file is an ordinary failure and not an unsafe item, hence false in its row.
    const Case cases[] = {
        {path(QStringLiteral("symlink")), {.maxBytes = 100}, Kind::symbolicLink, true},
        {path(QStringLiteral("fifo")), {.maxBytes = 100}, Kind::notRegularFile, true}, // must not block
        {m_dir.path(), {.maxBytes = 100}, Kind::notRegularFile, true},
        {path(QStringLiteral("second link")), {.maxBytes = 100}, Kind::multipleLinks, true},
        {path(QStringLiteral("target")), {.maxBytes = 4}, Kind::tooLarge, true},
        {path(QStringLiteral("absent")), {.maxBytes = 100}, Kind::notFound, false},
        // Reports size 0 but has contents: the same as a file that grows while it is read.
        {QStringLiteral("/proc/self/status"), {.maxBytes = 1 << 20}, Kind::changedWhileReading, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const auto read = readFile(c.file, c.options);
        ASSERT_FALSE(read.hasValue());
        EXPECT_EQ(read.error().kind, c.expected);
        EXPECT_EQ(read.error().isUnsafeItem(), c.unsafeItem);
        // Digesting must refuse the same items for the same reasons, since callers may use it
        // instead of reading.
        const auto digest = digestFile(c.file, c.options);
        ASSERT_FALSE(digest.hasValue());
        EXPECT_EQ(digest.error().kind, c.expected);
        // The same checks without reading (which is what tells the changing file apart).
        const auto inspected = inspectFile(c.file, c.options);
        // Inspection reads no contents, so it can't notice that /proc/self/status yields more than
        // its reported size. That row succeeds here while the others fail with the kind given in
        // the table.
        EXPECT_EQ(inspected.hasValue(), c.expected == Kind::changedWhileReading);
        if (!inspected) {
            EXPECT_EQ(inspected.error().kind, c.expected);
        }
    }
    // Shipped resources may be hard-linked: their digest guards them instead.
    EXPECT_EQ(
        readFile(path(QStringLiteral("second link")), {.maxBytes = 100, .links = LinkPolicy::allowHardLinks})->bytes,
        "x");
}

TEST_F(SafeFile, ACancelledReadStopsBetweenChunks)
{
    write(QStringLiteral("large"), QByteArray(3 << 20, 'x'));
    CancellationToken token;
    FileReadOptions options{.maxBytes = 3 << 20, .cancellation = token};
    EXPECT_EQ(readFile(path(QStringLiteral("large")), options)->bytes.size(), 3 << 20);
    token.cancel();
    const auto read = readFile(path(QStringLiteral("large")), options);
    ASSERT_FALSE(read.hasValue());
    EXPECT_EQ(read.error().kind, Kind::cancelled);
    // Cancelling says nothing about the file itself, so it must not be reported as an unsafe item.
    EXPECT_FALSE(read.error().isUnsafeItem());
    // The same cancelled token doesn't stop an inspection, which has no chunks between which it
    // could end.
    const auto inspected = inspectFile(path(QStringLiteral("large")), options);
    ASSERT_TRUE(inspected.hasValue());
    EXPECT_EQ(inspected->size, 3 << 20);
}

TEST_F(SafeFile, AtomicWriteReplacesWholeAndLeavesNothingBehind)
{
    const QString target = path(QStringLiteral("plan.json"));
    ASSERT_TRUE(writeFileAtomically(target, "first").hasValue());
    // The second write replaces an existing file and asks for another mode. The result must have
    // exactly 0640, so neither the first file's mode nor the process umask may show through; a
    // umask of 077 alone would leave 0600.
    ASSERT_TRUE(writeFileAtomically(target, "second", 0640).hasValue());
    EXPECT_EQ(contents(QStringLiteral("plan.json")), "second");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Hidden files are listed too, because a leftover temporary could have a name starting with a
    // dot.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plan.json")});

    // A link at the target is replaced, never written through.
    write(QStringLiteral("victim"), "keep");
    ASSERT_EQ(::symlink("victim", QFile::encodeName(path(QStringLiteral("link.json"))).constData()), 0);
    // Had the write followed the link, "victim" would now hold "new". Reading both names
    // afterwards shows that the link itself gave way to a regular file.
    ASSERT_TRUE(writeFileAtomically(path(QStringLiteral("link.json")), "new").hasValue());
    EXPECT_EQ(contents(QStringLiteral("victim")), "keep");
    EXPECT_EQ(contents(QStringLiteral("link.json")), "new");
}

TEST_F(SafeFile, ExclusiveWritesAndMovesNeverReplace)
{
    const QString entry = path(QStringLiteral("entry.json"));
    ASSERT_TRUE(writeFileExclusively(entry, "one").hasValue());
    // The second call must fail without touching the file: the contents stay "one".
    EXPECT_EQ(writeFileExclusively(entry, "two").error().kind, Kind::alreadyExists);
    EXPECT_EQ(contents(QStringLiteral("entry.json")), "one");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &info), 0);
    // No mode was passed, so this is the default: readable and writable by the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    write(QStringLiteral("other"), "other");
    // A refused move leaves its source in place, which the next line relies on when it moves
    // "other" to a free name.
    EXPECT_EQ(renameNoReplace(path(QStringLiteral("other")), entry).error().kind, Kind::alreadyExists);
    ASSERT_TRUE(renameNoReplace(path(QStringLiteral("other")), path(QStringLiteral("moved"))).hasValue());
    EXPECT_EQ(contents(QStringLiteral("moved")), "other");
    // "other" went away with the successful move, so a missing source is reported as notFound and
    // not as a clash of names.
    EXPECT_EQ(renameNoReplace(path(QStringLiteral("other")), path(QStringLiteral("again"))).error().kind,
              Kind::notFound);
}

TEST_F(SafeFile, CreatedFileIsNewOwnerOnlyAndWrittenThroughItsDescriptor)
{
    auto root = SafeDirectory::openRoot(m_dir.path());
    ASSERT_TRUE(root.hasValue());
    // Passing true creates the folder if it is missing. The file creation below is given no such
    // flag, so the folder is made first.
    ASSERT_TRUE(root->openDirectory(QStringLiteral("Staging"), true).hasValue());
    auto file = root->createFileExclusively(QStringLiteral("Staging/asset.bin"));
    ASSERT_TRUE(file.hasValue());
    // Two writes through one open file append in order and give "abcdef".
    ASSERT_TRUE(file->write("abc").hasValue());
    ASSERT_TRUE(file->write("def").hasValue());
    ASSERT_TRUE(file->sync().hasValue());
    ASSERT_TRUE(file->close().hasValue());
    EXPECT_FALSE(file->isOpen());
    // Once closed, the object refuses further bytes with an error, and the contents checked next
    // are unchanged.
    EXPECT_FALSE(file->write("g").hasValue());
    EXPECT_EQ(contents(QStringLiteral("Staging/asset.bin")), "abcdef");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("Staging/asset.bin"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(root->createFileExclusively(QStringLiteral("Staging/asset.bin")).error().kind, Kind::alreadyExists);
    // The link points to a name that doesn't exist. Exclusive creation must count the link itself
    // as an existing item; following it would create "nowhere" inside Staging.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path(QStringLiteral("Staging/link"))).constData()), 0);
    EXPECT_EQ(root->createFileExclusively(QStringLiteral("Staging/link")).error().kind, Kind::alreadyExists);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Staging/nowhere"))));
    EXPECT_EQ(root->createFileExclusively(QStringLiteral("../escape")).error().kind, Kind::invalidName);
}

TEST_F(SafeFile, DirectoryWalksRefuseLinksAndEscapes)
{
    // Neither "data" nor the folder below it exists yet, so creating the root has to make both
    // levels.
    auto root = SafeDirectory::openRoot(path(QStringLiteral("data/LumavoceDesktop")), true);
    ASSERT_TRUE(root.hasValue()) << root.error().message().toStdString();
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(root->path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto documents = root->openDirectory(QStringLiteral("Documents"), true);
    ASSERT_TRUE(documents.hasValue());
    ASSERT_TRUE(documents->writeFileAtomically(QStringLiteral("a.reading.json"), "{}").hasValue());
    // Written through the Documents handle and read through the root with a relative path: both
    // reach the same file.
    EXPECT_EQ(root->readFile(QStringLiteral("Documents/a.reading.json"), {.maxBytes = 10})->bytes, "{}");
    ASSERT_TRUE(root->writeFileExclusively(QStringLiteral("Documents/b"), "b").hasValue());
    ASSERT_TRUE(root->renameNoReplace(QStringLiteral("Documents/b"), QStringLiteral("c")).hasValue());
    // Entries are the direct children alone, so a.reading.json inside Documents is absent.
    // Comparing lists also fixes the order, with "Documents" before "c".
    EXPECT_EQ(root->entries(), (Result<QStringList, SafeFileError>(QStringList{"Documents", "c"})));
    ASSERT_TRUE(root->removeFile(QStringLiteral("c")).hasValue());
    // Removing a file that is already gone succeeds, so a caller can repeat a removal without
    // treating the second one as an error.
    ASSERT_TRUE(root->removeFile(QStringLiteral("c")).hasValue());

    // A folder swapped for a link is refused wherever it sits on the way.
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.path()).constData(),
                        QFile::encodeName(root->path() + QStringLiteral("/Highlights")).constData()),
              0);
    // The link is tried as the folder to open, then as a step on the way to a read and to a write.
    // Its target has no "x", so following the link would give notFound for the read and create a
    // file for the write.
    EXPECT_EQ(root->openDirectory(QStringLiteral("Highlights")).error().kind, Kind::symbolicLink);
    EXPECT_EQ(root->readFile(QStringLiteral("Highlights/x"), {.maxBytes = 1}).error().kind, Kind::symbolicLink);
    EXPECT_EQ(root->writeFileAtomically(QStringLiteral("Highlights/x"), "x").error().kind, Kind::symbolicLink);

    // Names are refused by their spelling, before it matters what exists.
    // "Documents//a.reading.json" would reach a real file if the system resolved it, yet its empty
    // middle part makes it invalid. The other names climb out, start at the filesystem root, are
    // empty or contain a "." part.
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("/etc/passwd"), QString(),
                                QStringLiteral("Documents//a.reading.json"), QStringLiteral("Documents/./x")}) {
        EXPECT_EQ(root->readFile(name, {.maxBytes = 10}).error().kind, Kind::invalidName) << name.toStdString();
    }
}

TEST_F(SafeFile, PathsHoldingANulAreRefusedNotCutShort)
{
    // The system would stop at the NUL and use "book" or "new": another file than the one named.
    write(QStringLiteral("book"), "abc");
    const QString book = path(QStringLiteral("book")) + QChar(0) + QStringLiteral("x");
    const QString fresh = path(QStringLiteral("new")) + QChar(0) + QStringLiteral("x");
    EXPECT_EQ(readFile(book, {.maxBytes = 10}).error().kind, Kind::invalidName);
    EXPECT_EQ(digestFile(book, {.maxBytes = 10}).error().kind, Kind::invalidName);
    EXPECT_EQ(fileIdentity(book).error().kind, Kind::invalidName);
    EXPECT_EQ(writeFileAtomically(fresh, "x").error().kind, Kind::invalidName);
    EXPECT_EQ(writeFileExclusively(fresh, "x").error().kind, Kind::invalidName);
    // Here the source is fine and the NUL is in the destination, so both paths of a move have to
    // be checked.
    EXPECT_EQ(renameNoReplace(path(QStringLiteral("book")), fresh).error().kind, Kind::invalidName);
    // Cut at the NUL, this would name the existing test folder and open without trouble. It must
    // be refused even so.
    EXPECT_EQ(SafeDirectory::openRoot(m_dir.path() + QChar(0)).error().kind, Kind::invalidName);
    // The listing proves two things at once: no file called "new" was created, and "book" wasn't
    // moved.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book")});
}

TEST(Digest, HexDigestIsLowerCaseAndExact)
{
    const QByteArray digest = sha256("");
    EXPECT_EQ(hexDigest(digest), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_TRUE(isHexDigest(hexDigest(digest)));
    // Upper-case digits are rejected, so digests kept as text can be compared as plain strings.
    EXPECT_FALSE(isHexDigest(hexDigest(digest).toUpper()));
    // A digest of 31 bytes instead of 32 gives an empty string rather than a shorter hex text that
    // might pass for a digest.
    EXPECT_EQ(hexDigest(digest.left(31)), QString());
    // How the input is split must not matter: "a" followed by "bc" hashes like "abc".
    Sha256 streamed;
    streamed.add("a");
    streamed.add("bc");
    EXPECT_EQ(streamed.digest(), sha256("abc"));
}

TEST_F(SafeFile, ItemAttributesDoNotFollowLinks)
{
    write(QStringLiteral("file"), "12345");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    // QFile::link makes a symbolic link on this platform, while the ::link call below adds a
    // second hard link. Only the latter raises the link count, so 2 is expected and not 3.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("file")), path(QStringLiteral("link"))));
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("file"))).constData(),
                     QFile::encodeName(path(QStringLiteral("second"))).constData()),
              0);
    auto root = SafeDirectory::openRoot(m_dir.path());
    ASSERT_TRUE(root.hasValue());
    using Type = ItemAttributes::Type;
    const auto file = root->itemAttributes(QStringLiteral("file"));
    // There are two layers: the Result fails when the lookup itself fails, and the optional inside
    // is empty when the lookup worked but nothing has that name.
    ASSERT_TRUE(file.hasValue() && file->has_value());
    EXPECT_EQ((*file)->type, Type::regularFile);
    EXPECT_EQ((*file)->size, 5);
    EXPECT_EQ((*file)->links, 2u);
    EXPECT_EQ((**root->itemAttributes(QStringLiteral("folder"))).type, Type::directory);
    EXPECT_EQ((**root->itemAttributes(QStringLiteral("link"))).type, Type::symbolicLink);
    EXPECT_FALSE(root->itemAttributes(QStringLiteral("missing"))->has_value());
    // A regular file used as a folder on the way is an error and not just a missing item, so it
    // arrives in the outer layer.
    EXPECT_EQ(root->itemAttributes(QStringLiteral("file/below")).error().kind, Kind::notDirectory);
}

TEST_F(SafeFile, InjectedFailuresStopWritesAndLeaveTheOldFile)
{
    write(QStringLiteral("target"), "old");
    testing::FailingFileOperations failing;
    auto root = SafeDirectory::openRoot(m_dir.path());
    ASSERT_TRUE(root.hasValue());
    // The folder keeps using this same object, so changing failing.failing below changes what its
    // next operation does.
    root->setOperations(failing);
    using Step = testing::FailingFileOperations::Step;
    // These steps come before the new file has taken the target's name. A failure at any of them
    // must therefore leave "old" in place, and the temporary must be gone again, which the file
    // count of 1 confirms.
    for (Step step : {Step::changeMode, Step::write, Step::sync, Step::rename}) {
        failing.failing = step;
        const auto written = root->writeFileAtomically(QStringLiteral("target"), "new");
        ASSERT_FALSE(written.hasValue());
        EXPECT_EQ(written.error().systemError, EIO);
        EXPECT_EQ(contents(QStringLiteral("target")), "old");
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    // Folders opened from the root inherit the operations.
    failing.failing = Step::makeFolder;
    // Creation fails at the first level, so "a" must not exist afterwards either.
    EXPECT_EQ(root->openDirectory(QStringLiteral("a/b"), true).error().systemError, EIO);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a"))));
    failing.failing = Step::unlink;
    EXPECT_FALSE(root->removeFile(QStringLiteral("target")).hasValue());
    // With failures switched off the same folder object works again: earlier errors leave no
    // lasting state behind.
    failing.failing = Step::none;
    EXPECT_TRUE(root->writeFileAtomically(QStringLiteral("target"), "new").hasValue());
    EXPECT_EQ(contents(QStringLiteral("target")), "new");
}

TEST_F(SafeFile, ContentsWrittenInPiecesReplaceTheFileOnlyWhole)
{
    write(QStringLiteral("target"), "old");
    auto root = SafeDirectory::openRoot(m_dir.path());
    ASSERT_TRUE(root.hasValue());
    testing::FailingFileOperations failing;
    root->setOperations(failing);
    // The producer hands over pieces through the callback and returns at the first failed write,
    // passing that error on. The empty piece in the middle must neither end the file nor count as
    // a failure.
    const auto inPieces = [](const FilePieceWriter& write) -> Status<SafeFileError> {
        for (const char* piece : {"first ", "", "second ", "third"}) {
            if (auto written = write(piece); !written)
                return written;
        }
        return success();
    };
    const auto onlyFiles = [&] { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); };

    // A piece that fails to reach the disk, and a producer that gives up half way, both leave
    // the old file and no temporary.
    failing.failFrom(testing::FailingFileOperations::Step::write, 1);
    EXPECT_EQ(writeFileAtomically(*root, QStringLiteral("target"), inPieces).error().systemError, EIO);
    EXPECT_EQ(contents(QStringLiteral("target")), "old");
    EXPECT_EQ(onlyFiles(), QStringList{QStringLiteral("target")});
    failing.failing = testing::FailingFileOperations::Step::none;
    const auto givesUp = [](const FilePieceWriter& write) -> Status<SafeFileError> {
        if (auto written = write("partial"); !written)
            return written;
        // The producer reports its own error after one good piece. ENOSPC differs from the
        // injected EIO, so the check below can tell that the producer's error came back unchanged.
        return fail(SafeFileError{Kind::ioFailure, QStringLiteral("source"), ENOSPC});
    };
    EXPECT_EQ(writeFileAtomically(*root, QStringLiteral("target"), givesUp).error().systemError, ENOSPC);
    EXPECT_EQ(contents(QStringLiteral("target")), "old");
    EXPECT_EQ(onlyFiles(), QStringList{QStringLiteral("target")});

    ASSERT_TRUE(writeFileAtomically(*root, QStringLiteral("target"), inPieces).hasValue());
    EXPECT_EQ(contents(QStringLiteral("target")), "first second third");
    EXPECT_EQ(onlyFiles(), QStringList{QStringLiteral("target")});

    // A long file, whose writeback starts while it is written: a failure after that start still
    // leaves the file before it, and a whole write holds every piece in order.
    QByteArray expected;
    // Gives 11 pieces of 1 MiB, filled with 'a' to 'k'. The differing letters make a lost,
    // repeated or swapped piece visible in the comparison.
    const auto longFile = [&](const FilePieceWriter& write) -> Status<SafeFileError> {
        // This producer runs twice. Without the reset, the pieces gathered in the failed run would
        // stay in front of those from the good one, and the final comparison would fail.
        expected.clear();
        for (char fill = 'a'; fill < 'a' + 11; ++fill) {
            const QByteArray piece(1 << 20, fill);
            expected += piece;
            if (auto written = write(piece); !written)
                return written;
        }
        return success();
    };
    failing.failFrom(testing::FailingFileOperations::Step::write, 9);
    EXPECT_EQ(writeFileAtomically(*root, QStringLiteral("target"), longFile).error().systemError, EIO);
    EXPECT_EQ(contents(QStringLiteral("target")), "first second third");
    EXPECT_EQ(onlyFiles(), QStringList{QStringLiteral("target")});
    failing.failing = testing::FailingFileOperations::Step::none;
    ASSERT_TRUE(writeFileAtomically(*root, QStringLiteral("target"), longFile).hasValue());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 11 MiB arrays on a mismatch.
    EXPECT_TRUE(contents(QStringLiteral("target")) == expected);
    EXPECT_EQ(onlyFiles(), QStringList{QStringLiteral("target")});
}

} // namespace
} // namespace lumavoce
