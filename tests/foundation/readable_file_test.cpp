/*
 * Tests opening, copying and removing files through directory handles, with the rule that symbolic
 * links are reported or refused but not followed. Files are opened by path or relative to a
 * SafeDirectory, and an opened file feeds copyToNewFile, which creates the target, reports
 * progress by piece and returns size and digest. Failures are provoked by existing targets, bad
 * names and replaced file operations, after which the disk is checked for leftovers. The last test
 * does the same for looking up and removing whole trees.
 */
#include "foundation/digest.h"
#include "foundation/failing_file_operations.h"
#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumavoce;

namespace {

QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The bytes repeat every 251 positions, a prime, so pieces of a power-of-two size differ from
    // each other and a swapped or repeated piece changes the content.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

void put(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates an existing file, which lets a loop reuse one path for sources of
    // different sizes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // The marker text keeps a missing file from looking like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ReadableFile, OpensWithoutFollowingAndReportsTheDescriptor)
{
    QTemporaryDir dir;
    put(dir.filePath("a"), "hello");
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("link")));
    ASSERT_EQ(
        ::link(QFile::encodeName(dir.filePath("a")).constData(), QFile::encodeName(dir.filePath("hard")).constData()),
        0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));

    auto file = ReadableFile::open(dir.filePath("a"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status().type, FileType::regular);
    EXPECT_EQ(file->status().size, 5);
    // The hard link made above is a second name for the same file. It raises the count to 2 and,
    // unlike a symbolic link, does not stop the file from being opened.
    EXPECT_EQ(file->status().linkCount, 2u);

    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);
    EXPECT_EQ(ReadableFile::open(dir.filePath("link")).error().kind, SafeFileError::Kind::symbolicLink);
    EXPECT_EQ(ReadableFile::open(*root, "link").error().kind, SafeFileError::Kind::symbolicLink);
    EXPECT_EQ(ReadableFile::open(*root, "missing").error().kind, SafeFileError::Kind::notFound);
    auto folder = ReadableFile::open(*root, "sub");
    ASSERT_TRUE(folder);
    // Opening a directory succeeds, so a caller that needs a regular file has to check the type.
    EXPECT_EQ(folder->status().type, FileType::directory);
}

// Sizes around the piece boundary copy exactly, with the digest sha256sum gives.
TEST(CopyToNewFile, CopiesHashesAndSyncsAnOwnerOnlyFile)
{
    QTemporaryDir dir;
    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    for (qint64 size : {qint64(0), qint64(1), streamPieceBytes, streamPieceBytes + 1}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = patterned(size);
        put(dir.filePath("source"), bytes);
        auto source = ReadableFile::open(*root, "source");
        ASSERT_TRUE(source);
        int pieces = 0;
        // The limit equals the source size, which shows that a file exactly at the limit is copied
        // whole. The callback counts its calls and returns true to continue.
        auto copied = copyToNewFile(*source, *root, "out/copy", size, [&](qint64) { return ++pieces > 0; });
        ASSERT_TRUE(copied) << copied.error().message().toStdString();
        EXPECT_EQ(copied->size, size);
        EXPECT_FALSE(copied->stopped);
        EXPECT_EQ(copied->sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        EXPECT_EQ(copied->leadingBytes, bytes.left(copiedLeadingByteCount));
        // This is a division rounded up: size 0 gives no call, 1 and streamPieceBytes give one,
        // and streamPieceBytes + 1 gives two.
        EXPECT_EQ(pieces, (size + streamPieceBytes - 1) / streamPieceBytes);
        EXPECT_EQ(contentsOf(dir.filePath("out/copy")), bytes);
        // The word struct is needed because a function named stat hides the type.
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("out/copy")).constData(), &info), 0);
        // The mask drops the file type bits, leaving read and write for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // The next size copies to the same name, which would fail while this copy exists.
        ASSERT_TRUE(QFile::remove(dir.filePath("out/copy")));
    }
}

TEST(CopyToNewFile, CapsStopsAndNeverReplaces)
{
    QTemporaryDir dir;
    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);
    put(dir.filePath("source"), patterned(3 * streamPieceBytes));

    {
        SCOPED_TRACE("a larger source shows as limit + 1 bytes");
        auto source = ReadableFile::open(*root, "source");
        auto copied = copyToNewFile(*source, dir.filePath("capped"), 10);
        ASSERT_TRUE(copied);
        // Going over the limit is not an error: 10 bytes are allowed and one more is taken as
        // evidence. The caller has to compare size with its limit to notice.
        EXPECT_EQ(copied->size, 11);
    }
    {
        SCOPED_TRACE("stopped after the first piece: no copy left");
        auto source = ReadableFile::open(*root, "source");
        auto copied = copyToNewFile(*source, *root, "stopped", 3 * streamPieceBytes, [](qint64) { return false; });
        // Stopping counts as success with stopped set, so a caller that tests only for an error
        // would miss it.
        ASSERT_TRUE(copied);
        EXPECT_TRUE(copied->stopped);
        EXPECT_FALSE(QFile::exists(dir.filePath("stopped")));
    }
    {
        SCOPED_TRACE("an existing target, or a link there, is left alone");
        put(dir.filePath("taken"), "mine");
        ASSERT_TRUE(QFile::link(dir.filePath("taken"), dir.filePath("pointer")));
        auto source = ReadableFile::open(*root, "source");
        // The limit of 1 << 30 keeps size out of the question, leaving the existing target as the
        // reason for the failure.
        EXPECT_EQ(copyToNewFile(*source, *root, "taken", 1 << 30).error().kind, SafeFileError::Kind::alreadyExists);
        // A link at the target counts as existing; following it would have written into "taken".
        EXPECT_EQ(copyToNewFile(*source, *root, "pointer", 1 << 30).error().kind, SafeFileError::Kind::alreadyExists);
        EXPECT_EQ(contentsOf(dir.filePath("taken")), QByteArray("mine"));
        EXPECT_EQ(copyToNewFile(*source, *root, "../x", 1 << 30).error().kind, SafeFileError::Kind::invalidName);
    }
}

// Each step that changes the disk goes through the folder's file operations; a failing one
// leaves no copy behind.
TEST(CopyToNewFile, AFailingStepLeavesNothing)
{
    QTemporaryDir dir;
    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);
    put(dir.filePath("source"), "bytes");
    lumavoce::testing::FailingFileOperations failing;
    // From here on, disk changes made through root go to the replaced operations, so the source
    // file is written before this.
    root->setOperations(failing);
    using Step = lumavoce::testing::FailingFileOperations::Step;
    for (Step step : {Step::changeMode, Step::write, Step::sync}) {
        SCOPED_TRACE(static_cast<int>(step));
        failing.failFrom(step);
        auto source = ReadableFile::open(*root, "source");
        ASSERT_TRUE(source);
        auto copied = copyToNewFile(*source, *root, "target", 10);
        ASSERT_FALSE(copied);
        // The injected error code must reach the caller and not be replaced by one from the
        // cleanup.
        EXPECT_EQ(copied.error().systemError, EIO);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("target")));
    }
}

TEST(FolderTree, StatusPruningAndRemovalNeverFollowLinks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    put(outside.filePath("keep"), "outside");
    ASSERT_TRUE(QDir(dir.path()).mkpath("tree/a/b"));
    put(dir.filePath("tree/a/file"), "x");
    // One link sits deep inside the tree and one beside it, both leading to the outside folder, so
    // following either during removal would delete "keep".
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("tree/a/b/out")));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("linked")));
    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);

    auto file = itemStatus(*root, "tree/a/file");
    // There are two layers to check: the outer result tells whether the lookup worked, the inner
    // optional whether the item exists.
    ASSERT_TRUE(file && file->has_value());
    EXPECT_EQ((*file)->type, FileType::regular);
    EXPECT_EQ((*file)->size, 1);
    // A link as the last component is described as a link, whereas a link on the way to an item,
    // as in "linked/keep", is an error.
    EXPECT_EQ((**itemStatus(*root, "tree/a/b/out")).type, FileType::symbolicLink);
    EXPECT_EQ((**itemStatus(*root, "tree/a")).type, FileType::directory);
    // A missing parent folder means that the item is absent, not that the lookup failed.
    EXPECT_FALSE(itemStatus(*root, "tree/none/deeper")->has_value());
    EXPECT_EQ(itemStatus(*root, "linked/keep").error().kind, SafeFileError::Kind::symbolicLink);

    // A folder with contents gives false, not an error, and stays in place.
    EXPECT_EQ(*removeEmptyDirectory(*root, "tree/a"), false);
    ASSERT_TRUE(removeTree(*root, "tree"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tree")));
    EXPECT_EQ(contentsOf(outside.filePath("keep")), QByteArray("outside"));
    // Given a link, removeTree deletes the link itself and leaves the folder behind it.
    ASSERT_TRUE(removeTree(*root, "linked"));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep")));
    // Removing something that is not there succeeds, so a removal can be repeated.
    EXPECT_TRUE(removeTree(*root, "missing/too"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("empty"));
    EXPECT_EQ(*removeEmptyDirectory(*root, "empty"), true);
}

} // namespace
