/*
 * Runs the file status, folder opening, readable file and lock functions against real items in a
 * temporary folder. The fixture lays out a regular file, a folder, symbolic links to both, a FIFO
 * and a file with two names, and the tests check which of these each function accepts and which
 * error kind it gives for the rest. Results are compared with plain system calls or with a second
 * function that reaches the same item by another way.
 */
#include "foundation/file_lock.h"
#include "foundation/folder_tree.h"
#include "foundation/readable_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumavoce;

namespace {

using Kind = SafeFileError::Kind;

// The ASSERT macros need a function returning void, and a failure leaves only this helper, not the
// test that called it. The file is closed when the helper returns, so the bytes are written out by
// then.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The system calls take bytes in the file system's encoding, not a QString. The result must
// outlive the call that uses its constData(), which a temporary in the same expression does.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A folder holding one of each kind of item the checks tell apart.
class ItemsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        put(dir.filePath("file"), "hello");
        ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
        // On Unix QFile::link makes a symbolic link, unlike the ::link call further down.
        ASSERT_TRUE(QFile::link(dir.filePath("file"), dir.filePath("link")));
        ASSERT_TRUE(QFile::link(dir.filePath("folder"), dir.filePath("folder-link")));
        // A plain open of a FIFO for reading waits for a writer. None of the tests has one, so
        // code that opened it that way would hang here.
        ASSERT_EQ(::mkfifo(native(dir.filePath("fifo")).constData(), 0600), 0);
        put(dir.filePath("twice"), "two names");
        // A hard link: both names lead to the same inode, whose link count becomes 2.
        ASSERT_EQ(::link(native(dir.filePath("twice")).constData(), native(dir.filePath("twice-too")).constData()), 0);
    }

    // Made anew for each test and removed with everything in it afterwards, so tests may replace
    // or change the items freely.
    QTemporaryDir dir;
};

TEST_F(ItemsOnDisk, ItemStatusOfAPathReportsTheItemItself)
{
    struct Case {
        const char* name;
        std::optional<FileType> type; // nothing: nothing is there
        quint64 links;
    };
    // Links report themselves, not their targets. The empty folder counts 2 links, its name and
    // its own "." entry. A missing item is an ordinary answer, even below a missing folder.
    const Case cases[] = {
        {"file", FileType::regular, 1},
        {"link", FileType::symbolicLink, 1},
        {"folder-link", FileType::symbolicLink, 1},
        {"folder", FileType::directory, 2},
        {"fifo", FileType::other, 1},
        {"twice", FileType::regular, 2},
        {"missing", std::nullopt, 0},
        {"missing/deeper", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = itemStatus(dir.filePath(c.name));
        // Two layers: the outer result says whether the status could be asked for, the inner
        // optional whether an item is there.
        ASSERT_TRUE(status);
        ASSERT_EQ(status->has_value(), c.type.has_value());
        if (c.type) {
            EXPECT_EQ((*status)->type, *c.type);
            EXPECT_EQ((*status)->linkCount, c.links);
        }
    }
    EXPECT_EQ((**itemStatus(dir.filePath("file"))).size, 5);
    // Unlike "missing/deeper", this path goes through an existing item that is no folder, which is
    // an error and not absence.
    EXPECT_EQ(itemStatus(dir.filePath("file/below")).error().kind, Kind::notDirectory);
    // A C string would end at the zero character and silently name "file", which exists, so the
    // name has to be refused before the system call.
    EXPECT_EQ(itemStatus(dir.filePath("file") + QChar(0) + "x").error().kind, Kind::invalidName);
    EXPECT_FALSE(itemStatus(QString())->has_value());
}

TEST_F(ItemsOnDisk, OpenFolderNoFollowOpensOnlyARealFolder)
{
    put(dir.filePath("folder/inside"), "x");
    auto folder = openFolderNoFollow(dir.filePath("folder"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder->entries(), QStringList{"inside"});
    auto status = folderStatus(*folder);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, FileType::directory);
    // One status comes from the open folder, the other from its path; the same inode shows that
    // both mean the same folder.
    EXPECT_EQ(status->identity.inode, (**itemStatus(dir.filePath("folder"))).identity.inode);

    // "folder-link" leads to a real folder and is still refused, with a kind of its own so that
    // callers can tell it from a plain file.
    const std::pair<const char*, Kind> refused[] = {
        {"folder-link", Kind::symbolicLink},
        {"file", Kind::notDirectory},
        {"fifo", Kind::notDirectory},
        {"missing", Kind::notFound},
    };
    for (const auto& [name, kind] : refused) {
        SCOPED_TRACE(name);
        auto opened = openFolderNoFollow(dir.filePath(name));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, kind);
    }
}

// The check after a library opened a file by its path: the descriptor opened before tells a file
// that changed in place, the path's own status a file swapped for another.
TEST_F(ItemsOnDisk, CurrentStatusAndItemStatusShowAFileChangedOrSwappedAfterItWasOpened)
{
    auto opened = ReadableFile::open(dir.filePath("file"));
    ASSERT_TRUE(opened);
    // status() keeps what was seen at opening, while currentStatus() asks again; they agree as
    // long as nothing has touched the file.
    EXPECT_EQ(*opened->currentStatus(), opened->status());

    // The replacement has the same five bytes, so size and content can't reveal the swap; only the
    // identity can.
    put(dir.filePath("replacement"), "hello");
    ASSERT_EQ(::rename(native(dir.filePath("replacement")).constData(), native(dir.filePath("file")).constData()), 0);
    // The descriptor still holds the old file, which has no name any more; the path names another.
    EXPECT_EQ(opened->currentStatus()->identity, opened->status().identity);
    // The rename took away the old file's only name, but the open descriptor keeps its inode
    // alive. That also keeps the inode number from being reused, which the next comparison relies
    // on.
    EXPECT_EQ(opened->currentStatus()->linkCount, 0u);
    EXPECT_NE((**itemStatus(dir.filePath("file"))).identity, opened->status().identity);

    auto again = ReadableFile::open(dir.filePath("file"));
    ASSERT_TRUE(again);
    QFile appender(dir.filePath("file"));
    ASSERT_TRUE(appender.open(QIODevice::Append));
    appender.write(" world");
    // Closing writes out QFile's buffer; before that the file could still show its old size. The 5
    // bytes of "hello" and 6 of " world" make 11.
    appender.close();
    auto now = again->currentStatus();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size, 11);
    EXPECT_NE(*now, again->status());
}

TEST_F(ItemsOnDisk, LockFileInCreatesAnOwnerOnlyFileAndRefusesAnythingElse)
{
    auto root = SafeDirectory::openRoot(dir.path());
    ASSERT_TRUE(root);
    // The lambda limits the life of the lock: it is released on return, while the second
    // descriptor is handed out for another try. EXPECT is used inside because ASSERT can't return
    // from a function that yields an int.
    const int other = [&] {
        auto lock = lockFileIn(*root, ".lock");
        EXPECT_TRUE(lock);
        struct stat info { };
        EXPECT_EQ(::lstat(native(dir.filePath(".lock")).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // A second open of the file cannot take the lock while the first holds it.
        const int fd = ::open(native(dir.filePath(".lock")).constData(), O_RDONLY | O_CLOEXEC);
        // flock locks belong to the open file, not to the process, so a second open conflicts even
        // within this test. LOCK_NB makes it fail at once instead of waiting forever.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        return fd;
    }();
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "closing the descriptor releases the lock";
    ::close(other);

    // "twice" is a regular file but has a second name, and "folder/../file" would lead to an
    // existing regular file but is a path, not a single name.
    const std::pair<const char*, Kind> refused[] = {
        {"link", Kind::symbolicLink},   {"fifo", Kind::notRegularFile},        {"folder", Kind::notRegularFile},
        {"twice", Kind::multipleLinks}, {"folder/../file", Kind::invalidName},
    };
    for (const auto& [name, kind] : refused) {
        SCOPED_TRACE(name);
        auto refusedLock = lockFileIn(*root, name);
        ASSERT_FALSE(refusedLock);
        EXPECT_EQ(refusedLock.error().kind, kind);
    }
}

} // namespace
