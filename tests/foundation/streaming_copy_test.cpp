/*
 * Copies from an open descriptor into a new file inside a SafeDirectory and checks the bytes,
 * size, digest and permissions that result. The fixture opens its temporary directory as the
 * target folder before each test and writes the source file there too. A second test covers
 * refusals and injected failures, after which no partial target may remain.
 */
#include "foundation/streaming_copy.h"

#include "foundation/digest.h"
#include "foundation/failing_file_operations.h"
#include "foundation/file_descriptor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace lumavoce {
namespace {

class StreamingCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SafeDirectory::openRoot(m_dir.path());
        ASSERT_TRUE(opened.hasValue());
        m_folder = std::move(*opened);
    }

    // Rewrites the one source file and opens it afresh, so reading starts at offset 0. The
    // returned object owns the descriptor, and get() merely lends it to the copy.
    FileDescriptor source(const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(QStringLiteral("source")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes QFile's buffer; otherwise the descriptor opened next could see a shorter
        // file.
        file.close();
        return FileDescriptor(::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC));
    }

    QByteArray target() const
    {
        QFile file(m_dir.filePath(QStringLiteral("target")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    SafeDirectory m_folder;
};

TEST_F(StreamingCopy, CopiesAndHashesUpToTheCapIntoANewOwnerOnlyFile)
{
    // The length is odd, so a copy with an even-sized buffer has to handle a partly filled last
    // one.
    const QByteArray bytes(3 * (1 << 20) + 17, 'a');
    FileDescriptor fd = source(bytes);
    const auto copied = copyIntoNewFile(fd.get(), QStringLiteral("source"), bytes.size() + 1, m_folder, QStringLiteral("target"));
    ASSERT_TRUE(copied.hasValue()) << copied.error().message().toStdString();
    EXPECT_EQ(copied->size, bytes.size());
    EXPECT_EQ(copied->sha256, sha256(bytes));
    EXPECT_EQ(copied->leadingBytes, QByteArray(16, 'a'));
    EXPECT_EQ(target(), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.filePath(QStringLiteral("target"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The cap stops the copy: a caller passing limit + 1 sees that the source is larger.
    FileDescriptor again = source("0123456789");
    // Reaching the cap is a success: 4 of the 10 bytes are copied, and the digest covers just
    // "0123".
    const auto capped = copyIntoNewFile(again.get(), QStringLiteral("source"), 4, m_folder, QStringLiteral("capped"));
    ASSERT_TRUE(capped.hasValue());
    EXPECT_EQ(capped->size, 4);
    EXPECT_EQ(capped->sha256, sha256("0123"));
}

TEST_F(StreamingCopy, NeverReplacesAndLeavesNothingWhenAStepFails)
{
    FileDescriptor fd = source("bytes");
    QFile existing(m_dir.filePath(QStringLiteral("target")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    EXPECT_EQ(copyIntoNewFile(fd.get(), QStringLiteral("source"), 10, m_folder, QStringLiteral("target")).error().kind,
              SafeFileError::Kind::alreadyExists);
    EXPECT_EQ(target(), "mine");
    ASSERT_TRUE(QFile::remove(existing.fileName()));
    // The target name is now a symbolic link to the source itself. Following it would write into
    // the file being copied.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("source")), existing.fileName()));
    EXPECT_FALSE(copyIntoNewFile(fd.get(), QStringLiteral("source"), 10, m_folder, QStringLiteral("target")).hasValue());
    ASSERT_TRUE(QFile::remove(existing.fileName()));
    EXPECT_EQ(copyIntoNewFile(fd.get(), QStringLiteral("source"), 10, m_folder, QStringLiteral("../x")).error().kind,
              SafeFileError::Kind::invalidName);

    testing::FailingFileOperations failing;
    m_folder.setOperations(failing);
    using Step = testing::FailingFileOperations::Step;
    for (Step step : {Step::changeMode, Step::write, Step::sync}) {
        failing.failFrom(step);
        // A new descriptor is opened for each failing step, since an earlier attempt may have
        // moved the old one's read position.
        FileDescriptor each = source("bytes");
        const auto copied = copyIntoNewFile(each.get(), QStringLiteral("source"), 10, m_folder, QStringLiteral("target"));
        ASSERT_FALSE(copied.hasValue());
        EXPECT_EQ(copied.error().systemError, EIO);
        // The target was removed above, so finding it here would mean that a failed copy left its
        // partial file.
        EXPECT_FALSE(QFile::exists(existing.fileName()));
    }
}

} // namespace
} // namespace lumavoce
