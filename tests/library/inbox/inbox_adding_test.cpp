/*
 * Drives the adding side of the inbox with real files: a source is checked, copied into a staging
 * folder and published as an entry folder by a rename. Most tests go through accept(), which takes
 * the lock file and passes on the fixture's options, where a test can set the clock or substitute
 * file operations. The rest of the checks look at the root afterwards, where a refused add may
 * leave nothing but the lock file. The last test uses a second process to show that an add waits
 * for that lock.
 */
#include "inbox_fixture.h"

#include "foundation/digest.h"
#include "foundation/failing_file_operations.h"
#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_reading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace lumavoce {
namespace {

using testing::InboxFixture;

// A test sets up options before it calls accept(). options.files points at an object in the test
// body, so accept() may only be called while that object is alive.
class Inbox : public InboxFixture {
protected:
    IncomingDocumentInbox inboxHere() const { return IncomingDocumentInbox{root}; }

    Result<inbox::Entry, InboxFailure> accept(const QString& path)
    {
        return inbox::accept(inboxHere(), QUrl::fromLocalFile(path), std::nullopt, std::nullopt, options);
    }

    inbox::AddOptions options;
};

// A success gives an empty optional, so comparing with an expected error also fails when the add
// wrongly went through.
std::optional<InboxError> errorOf(const Result<inbox::Entry, InboxFailure>& result)
{
    return result ? std::nullopt : inboxErrorOf(result.error());
}

int modeOf(const QString& path)
{
    struct stat info { };
    // lstat looks at the path itself and does not follow a link. The mask drops the file type, so
    // 0100600 becomes 0600, and the -1 for a failed call can never equal a mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST_F(Inbox, APickedFileIsPublishedAsAnOwnerOnlyEntryThatListsBackEqual)
{
    const QByteArray bytes = pdf(200000);
    // A fixed time with a fraction of a second shows that milliseconds survive being stored.
    options.now = [] { return QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC); };
    auto entry = accept(source(QStringLiteral("Report.PDF"), bytes));
    ASSERT_TRUE(entry);
    // The extension is lower-cased in the stored name as well, while the rest of the name keeps
    // its case.
    EXPECT_EQ(entry->filename, QStringLiteral("Report.pdf"));
    EXPECT_EQ(entry->fileExtension, QStringLiteral("pdf"));
    EXPECT_EQ(entry->byteCount, bytes.size());
    EXPECT_EQ(entry->sha256, hexDigest(sha256(bytes)));
    EXPECT_FALSE(entry->lastError);

    const QString folder = root + u'/' + inbox::entryName(entry->id);
    EXPECT_EQ(names(), (QStringList{QStringLiteral(".lock"), inbox::entryName(entry->id)}));
    EXPECT_EQ(names(folder), (QStringList{QStringLiteral("document.pdf"), QStringLiteral("entry.json")}));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/document.pdf")), 0600);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/entry.json")), 0600);

    QFile description(folder + QStringLiteral("/entry.json"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(description.readAll()).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. There is no lastError key
    // while no failure is stored.
    EXPECT_EQ(object.keys(), (QStringList{"byteCount", "createdAt", "fileExtension", "filename", "id", "sha256"}));
    EXPECT_EQ(object.value("id").toString(), inbox::entryName(entry->id));
    // Times are stored as seconds from the reference date and not from 1970, so 1700000000123 ms
    // becomes 1700000000.123 minus the offset.
    EXPECT_DOUBLE_EQ(object.value("createdAt").toDouble(), 1700000000.123 - referenceDateOffsetSeconds);

    auto listed = inbox::list(root);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, QList<inbox::Entry>{*entry});

    // With a stored failure the description still reads back equal.
    inbox::Entry failed = *entry;
    // JSON allows a slash to be written plain or escaped, and either form has to decode to the
    // same text.
    failed.lastError = QStringLiteral("It broke / badly");
    auto decoded = decodeJson<inbox::Entry>(encodeJson(failed));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, failed);
}

// Each refusal leaves the root as it was (the lock file aside).
TEST_F(Inbox, RefusalsLeaveTheRootUnchanged)
{
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.pdf"));
    // Nobody has the pipe open for writing, so an ordinary blocking open for reading would hang
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString target = source(QStringLiteral("real.pdf"), pdf());
    ASSERT_TRUE(QFile::link(target, m_dir.filePath(QStringLiteral("link.pdf"))));
    // Each case is wrong in one way. notes.txt holds good PDF bytes but has the wrong extension,
    // space.pdf has a space where the signature has a hyphen, and short.epub ends one byte before
    // its signature is complete. An empty file is reported as tooLarge, just like one that is a
    // byte over the maximum.
    const struct {
        QString path;
        InboxError expected;
    } cases[] = {
        {source(QStringLiteral("notes.txt"), pdf()), InboxError::unsupported},
        {source(QStringLiteral("noextension"), pdf()), InboxError::unsupported},
        {m_dir.filePath(QStringLiteral("link.pdf")), InboxError::unsafeFile},
        {fifo, InboxError::unsafeFile},
        {m_dir.filePath(QStringLiteral("missing.pdf")), InboxError::unsafeFile},
        {source(QStringLiteral("empty.pdf"), {}), InboxError::tooLarge},
        {sparseSource(QStringLiteral("huge.pdf"), pdf(), inbox::maximumDocumentBytes + 1), InboxError::tooLarge},
        {source(QStringLiteral("space.pdf"), "%PDF 1.7 not quite"), InboxError::invalid},
        {source(QStringLiteral("short.epub"), "PK\x03"), InboxError::invalid},
        {source(QStringLiteral("pdf.epub"), pdf()), InboxError::invalid},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path.toStdString());
        EXPECT_EQ(errorOf(accept(each.path)), each.expected);
        // Both states are allowed, because a refusal may come before the lock file has been
        // created.
        EXPECT_TRUE(names().isEmpty() || names() == QStringList{QStringLiteral(".lock")});
    }
    EXPECT_EQ(errorOf(inbox::accept(inboxHere(), QUrl(QStringLiteral("https://example.org/a.pdf")))),
              InboxError::unsafeFile);

    // Handed a FIFO directly, the add refuses it instead of blocking on the open.
    auto direct = std::async(std::launch::async, [&] {
        return inbox::add(root, fifo, QStringLiteral("pdf"), std::nullopt, QUrl::fromLocalFile(fifo));
    });
    // This check must be fatal, since get() on an add that hangs would wait without limit.
    ASSERT_EQ(direct.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(errorOf(direct.get()), InboxError::unsafeFile);

    // A failed step after the staging folder exists removes it again.
    testing::FailingFileOperations failing;
    struct Files : InboxFiles {
        const FileOperations* ops = nullptr;
        const FileOperations& operations() const override { return *ops; }
    } files;
    files.ops = &failing;
    options.files = &files;
    using Step = testing::FailingFileOperations::Step;
    // The target is a valid PDF, so the injected failure is the only reason for the refusal.
    // Whether writing, syncing or the final rename breaks, the staging folder has to be gone
    // afterwards.
    for (Step step : {Step::write, Step::sync, Step::rename}) {
        failing.failFrom(step);
        EXPECT_FALSE(accept(target));
        EXPECT_EQ(names(), QStringList{QStringLiteral(".lock")});
    }
}

TEST_F(Inbox, SignaturesAndTheSizeLimitAreCheckedOnTheCopy)
{
    EXPECT_TRUE(accept(source(QStringLiteral("a.epub"), "PK\x03\x04rest")));
    // A file of exactly the maximum size is accepted; the refusal cases above use one byte more.
    EXPECT_TRUE(accept(sparseSource(QStringLiteral("limit.pdf"), pdf(), inbox::maximumDocumentBytes)));
}

TEST_F(Inbox, ASourceThatChangesWhileCopiedIsRefused)
{
    const QString path = source(QStringLiteral("moving.pdf"), pdf(1000));
    // The hook runs when the add is about to read the source, so the file changes after its size
    // was first looked at.
    struct Files : InboxFiles {
        std::function<void()> change;
        void willRead(const QString&) const override { change(); }
    } files;
    options.files = &files;
    // The file grows from 1000 to 1004 bytes, and more data than expected is reported as tooLarge.
    files.change = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    };
    EXPECT_EQ(errorOf(accept(path)), InboxError::tooLarge);
    // Here it shrinks from 1000 to 500 bytes, and running out of data early is reported as
    // corrupt.
    files.change = [&] { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 500), 0); };
    // Writes the source afresh, because the first attempt left it four bytes longer.
    source(QStringLiteral("moving.pdf"), pdf(1000));
    EXPECT_EQ(errorOf(accept(path)), InboxError::corrupt);
    EXPECT_EQ(names(), QStringList{QStringLiteral(".lock")});
}

TEST_F(Inbox, CountAndByteLimitsCountEntriesAndLeftovers)
{
    for (int i = 0; i < 98; ++i)
        placeEntry(QUuid::createUuid(), 100 + i);
    ASSERT_TRUE(QDir(root).mkdir(inbox::stagingFolderName(QUuid::createUuid())));
    const QString small = source(QStringLiteral("small.pdf"), pdf());
    // 98 entries and one leftover: the add makes the 100th.
    auto hundredth = accept(small);
    ASSERT_TRUE(hundredth);
    // This would be the 101st folder. The leftover staging folder takes up a place just as an
    // entry does.
    EXPECT_EQ(errorOf(accept(small)), InboxError::full);
    // The 100 folders and the lock file.
    EXPECT_EQ(names().size(), 101);
}

TEST_F(Inbox, TheByteLimitIncludesTheNewCopy)
{
    // Five entries of 104857400 bytes declare 524287000 together. Another 1000 bytes bring the sum
    // to 524288000, which still fits, and 1001 go one over. The sum uses the declared sizes, since
    // placeEntry writes only one byte for copies this large.
    for (int i = 0; i < 5; ++i)
        placeEntry(QUuid::createUuid(), i, 104857400);
    EXPECT_EQ(errorOf(accept(source(QStringLiteral("over.pdf"), pdf(1001)))), InboxError::full);
    EXPECT_TRUE(accept(source(QStringLiteral("fits.pdf"), pdf(1000))));
}

TEST_F(Inbox, AcceptWaitsForTheLockHeldByAnotherProcess)
{
    // One pipe tells the parent that the child holds the lock, the other tells the child to let
    // go, so neither side depends on timing.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const QByteArray lockPath = QFile::encodeName(root + QStringLiteral("/.lock"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors. Otherwise its copy of the fixture
    // would delete the temporary folder the parent still uses.
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        char byte = 'x';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has the lock, so the add below cannot get there first.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const QString path = source(QStringLiteral("waiting.pdf"), pdf());
    auto accepted = std::async(std::launch::async, [&] { return accept(path); });
    // Still waiting after 200 ms means the add neither went ahead nor gave up with an error.
    EXPECT_EQ(accepted.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The child exits on this byte, which closes its descriptor and so drops the lock.
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    ASSERT_EQ(accepted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(accepted.get());
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

} // namespace
} // namespace lumavoce
