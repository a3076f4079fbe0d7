/*
 * Checks that a data folder has one owner at a time, within a process and between processes. The
 * lock lasts as long as the object returned by tryAcquire, or the object it was moved into, so the
 * tests use block scope to decide when it ends. A lock file that is a symbolic link or has a
 * second hard link is refused.
 */
#include "library/storage/data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = DataFolderLockError::Kind;

// Whether a child process (its own open file description, as another launch has) gets the lock.
bool anotherProcessGetsTheLock(const QString& folder)
{
    const pid_t child = ::fork();
    // The child leaves through _exit so that it does not run the exit handlers or flush the output
    // buffers it inherited from the test process. Any lock it obtained ends with it.
    if (child == 0)
        ::_exit(DataFolderLock::tryAcquire(folder).hasValue() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed counts as not having obtained the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DataFolderLock, OneOwnerAtATimeUntilItEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither "parent" nor the folder in it exists yet; tryAcquire has to create both.
    const QString folder = dir.filePath(QStringLiteral("parent/LumavoceDesktop"));
    {
        auto owner = DataFolderLock::tryAcquire(folder);
        ASSERT_TRUE(owner.hasValue());
        EXPECT_EQ(owner->folder(), QFileInfo(folder).canonicalFilePath());
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // The mask also covers the set-id and sticky bits, so the mode must be exactly 0700.
        EXPECT_EQ(status.st_mode & 07777, 0700u);

        // A second taker in this process, and one in another process, are refused at once.
        auto second = DataFolderLock::tryAcquire(folder);
        ASSERT_FALSE(second.hasValue());
        EXPECT_EQ(second.error().kind, Kind::heldElsewhere);
        EXPECT_FALSE(anotherProcessGetsTheLock(folder));

        // Moving the lock keeps it held.
        DataFolderLock moved = std::move(*owner);
        // The moved-from owner is still in scope here. Both objects are gone at the closing brace,
        // after which the lock must be free.
        EXPECT_FALSE(anotherProcessGetsTheLock(folder));
    }
    EXPECT_TRUE(anotherProcessGetsTheLock(folder));
    EXPECT_TRUE(DataFolderLock::tryAcquire(folder).hasValue());
}

TEST(DataFolderLock, ALockFileThatIsNotItsOwnIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lock = dir.filePath(DataFolderLock::fileName);

    // The link points at a file that does not exist, so an open that followed it could create a
    // file elsewhere.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), lock));
    auto linked = DataFolderLock::tryAcquire(dir.path());
    ASSERT_FALSE(linked.hasValue());
    EXPECT_EQ(linked.error().kind, Kind::unavailable);

    ASSERT_TRUE(QFile::remove(lock));
    QFile other(dir.filePath(QStringLiteral("other")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // A second name for an ordinary empty file gives the lock file a link count of two, which is
    // reported as the underlying cause.
    ASSERT_EQ(::link(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(lock).constData()), 0);
    auto hardLinked = DataFolderLock::tryAcquire(dir.path());
    ASSERT_FALSE(hardLinked.hasValue());
    EXPECT_EQ(hardLinked.error().cause.kind, SafeFileError::Kind::multipleLinks);
}

} // namespace
} // namespace lumavoce
