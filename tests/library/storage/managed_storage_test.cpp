/*
 * Checks the rules that keep stored books inside the library's own folder tree. File names must
 * match exactly before they yield an identifier, and folders, files and locks are refused when a
 * symbolic link, a second hard link or the wrong kind of entry stands in their place. Most tests
 * build such a layout on a real temporary disk, call one operation, then look at both the error
 * and what was left on disk. The last tests cover the folder lock, which runs a callback while it
 * is held.
 */
#include "library/storage/managed_storage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace lumavoce {
namespace {

using R = StorageRecoveryError;
using InboxError = IncomingDocumentInbox::InboxError;

const QUuid bookID = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
const QString lowerID = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Gives nullopt for success and also for an error of another kind, so a nullopt here does not
// prove that the call worked; tests that need success check hasValue() as well.
template<class T>
std::optional<R> recoveryError(const Result<T, ManagedStorageError>& result)
{
    if (result.hasValue() || !std::holds_alternative<R>(result.error()))
        return std::nullopt;
    return std::get<R>(result.error());
}

// A failed ASSERT leaves this helper but not the test that called it, which carries on with the
// failure recorded. The file is closed on return, so its bytes are there for the next step.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Resolving the temporary path first removes links that the system may have in it.
        // Otherwise the checks could refuse the root for a link the test did not make, and
        // comparisons with at() could fail on spelling.
        m_root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/LumavoceDesktop");
        ASSERT_TRUE(QDir().mkpath(m_root));
    }

    QString at(const QString& relative) const { return m_root + u'/' + relative; }

    QTemporaryDir m_dir;
    QString m_root;
};

// A name is accepted in a single spelling: lower-case hyphenated identifier and lower-case
// extension, with a leading dot for the staging form. The two forms exclude each other, so
// ".<id>.importing" is never a managed document, and without its dot it is neither.
TEST(ManagedNames, OnlyTheExactLowerCaseFormsGiveAnIdentifier)
{
    const QString upper = lowerID.toUpper();
    struct Case {
        QString name;
        bool managed;
        bool staging;
    };
    const Case cases[] = {
        {lowerID + QStringLiteral(".pdf"), true, false},
        {lowerID + QStringLiteral(".epub"), true, false},
        {upper + QStringLiteral(".pdf"), false, false},
        {lowerID + QStringLiteral(".PDF"), false, false},
        {QStringLiteral("not-a-uuid.pdf"), false, false},
        {QStringLiteral("{") + lowerID + QStringLiteral("}.pdf"), false, false},
        {lowerID, false, false},
        {u'.' + lowerID + QStringLiteral(".importing"), false, true},
        {lowerID + QStringLiteral(".importing"), false, false},
        {QStringLiteral(".importing"), false, false},
        {u'.' + upper + QStringLiteral(".importing"), false, false},
    };
    for (const Case& c : cases) {
        const auto managed = documentIDFromManagedFileName(c.name);
        const auto staging = documentIDFromStagingFileName(c.name);
        EXPECT_EQ(managed.has_value(), c.managed) << qPrintable(c.name);
        EXPECT_EQ(staging.has_value(), c.staging) << qPrintable(c.name);
        // The outer check guards the dereference, since EXPECT_EQ above does not stop the test
        // when the presence is wrong.
        if (managed) {
            EXPECT_EQ(*managed, bookID);
        }
        if (staging) {
            EXPECT_EQ(*staging, bookID);
        }
    }
}

TEST(InterruptedArtifacts, RawValuesRoundTripAndNothingElseParses)
{
    for (auto kind : {InterruptedArtifactKind::document, InterruptedArtifactKind::ebook,
                      InterruptedArtifactKind::readingPlan, InterruptedArtifactKind::stagingCopy})
        EXPECT_EQ(interruptedArtifactKind(rawValue(kind)), kind);
    // Spells out one stored text, because a round trip alone would still pass if the texts were
    // changed on both sides.
    EXPECT_EQ(rawValue(InterruptedArtifactKind::stagingCopy), QStringLiteral("staged.importing"));
    EXPECT_EQ(interruptedArtifactKind(QStringLiteral("Document.pdf")), std::nullopt);
}

// The link leads to a real, writable folder, so following it would succeed. The last two checks
// look there to show that the refusal came before anything was created through the link.
TEST_F(Storage, ALinkedRootIsRefusedByEveryCheckThatStartsFromIt)
{
    const QString real = m_dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString linked = m_dir.filePath(QStringLiteral("linked"));
    makeLink(real, linked);
    const ManagedStorage storage(linked);
    EXPECT_EQ(recoveryError(storage.checkManagedRoot()), R::unsafeManagedDirectory);
    EXPECT_EQ(recoveryError(storage.documentsDirectory(true)), R::unsafeManagedDirectory);
    EXPECT_EQ(recoveryError(storage.pendingRemovalFolder(bookID)), R::unsafeManagedDirectory);
    EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral("/Documents")));
    EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral("/PendingRemoval")));
}

TEST_F(Storage, DocumentsMustBeARealFolderAndIsMadeOnlyWhenAsked)
{
    const ManagedStorage storage(m_root);
    // Without the request to create it, a missing folder is not an error; the call succeeds and
    // leaves the disk untouched.
    ASSERT_TRUE(storage.documentsDirectory(false).hasValue());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Documents"))));
    ASSERT_TRUE(storage.documentsDirectory(true).hasValue());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("Documents"))).isDir());
    // In Qt's permission flags 0x0070 are the group bits and 0x0007 those of others, so the folder
    // must be closed to everyone but its owner.
    EXPECT_EQ(QFileInfo(at(QStringLiteral("Documents"))).permissions() & 0x0077, 0);

    ASSERT_TRUE(QDir(at(QStringLiteral("Documents"))).removeRecursively());
    // An ordinary file now occupies the name, and asking for creation must not replace it.
    writeFile(at(QStringLiteral("Documents")));
    EXPECT_EQ(recoveryError(storage.documentsDirectory(true)), R::unsafeManagedDirectory);

    ASSERT_TRUE(QFile::remove(at(QStringLiteral("Documents"))));
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    makeLink(elsewhere, at(QStringLiteral("Documents")));
    // The link is refused even when nothing is to be created, although its target is a real
    // folder.
    EXPECT_EQ(recoveryError(storage.documentsDirectory(false)), R::unsafeManagedDirectory);
}

// A parking folder is named after the lower-case identifier and created by the call. A second call
// for the same book finds it there and reports a collision, so files already parked are not mixed
// with new ones.
TEST_F(Storage, AParkingFolderIsFreshOrACollision)
{
    const ManagedStorage storage(m_root);
    auto folder = storage.pendingRemovalFolder(bookID);
    ASSERT_TRUE(folder.hasValue());
    EXPECT_EQ(*folder, at(QStringLiteral("PendingRemoval/") + lowerID));
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    EXPECT_EQ(recoveryError(storage.pendingRemovalFolder(bookID)), R::quarantineCollision);
}

// A folder may hold one document, as PDF or EPUB, and a reading plan. Both documents together are
// a collision, while an unknown name is an unsafe folder. The hidden file shows that dot files are
// listed too, and the linked plan that a permitted name is not enough when the entry is a symbolic
// link.
TEST_F(Storage, ParkingFolderEntriesHoldOnlyTheNamesTheStoreWrites)
{
    struct Case {
        const char* name;
        QStringList files;
        QString linkName;
        std::optional<R> error;
        int count;
    };
    const Case cases[] = {
        {"empty", {}, {}, std::nullopt, 0},
        {"document and plan", {"document.pdf", "reading.json"}, {}, std::nullopt, 2},
        {"both documents", {"document.pdf", "document.epub"}, {}, R::quarantineCollision, 0},
        {"another name", {"notes.txt"}, {}, R::unsafeManagedDirectory, 0},
        {"hidden file", {".document.pdf"}, {}, R::unsafeManagedDirectory, 0},
        {"linked plan", {"document.epub"}, QStringLiteral("reading.json"), R::unsafeManagedDirectory, 0},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Numbered folders keep the cases apart, so entries from one cannot change the count of
        // the next.
        const QString folder = at(QStringLiteral("case%1").arg(number++));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& file : c.files)
            writeFile(folder + u'/' + file);
        if (!c.linkName.isEmpty()) {
            writeFile(at(QStringLiteral("target.json")));
            makeLink(at(QStringLiteral("target.json")), folder + u'/' + c.linkName);
        }
        auto entries = ManagedStorage::pendingRemovalEntries(folder);
        EXPECT_EQ(recoveryError(entries), c.error) << c.name;
        if (!c.error) {
            ASSERT_TRUE(entries.hasValue()) << c.name;
            EXPECT_EQ(entries->size(), c.count) << c.name;
        }
    }
}

TEST_F(Storage, OwnedFilesAreRegularFilesDirectlyInTheirFolder)
{
    writeFile(at(QStringLiteral("plain")));
    makeLink(at(QStringLiteral("plain")), at(QStringLiteral("link")));
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("sub"))));
    // A regular file below the root, but not directly in it, to separate the check of the kind of
    // entry from the check of the parent folder.
    writeFile(at(QStringLiteral("sub/inner")));
    EXPECT_TRUE(ManagedStorage::isOwnedRegularFile(at(QStringLiteral("plain")), m_root));
    EXPECT_FALSE(ManagedStorage::isOwnedRegularFile(at(QStringLiteral("link")), m_root));
    EXPECT_FALSE(ManagedStorage::isOwnedRegularFile(at(QStringLiteral("sub")), m_root));
    EXPECT_FALSE(ManagedStorage::isOwnedRegularFile(at(QStringLiteral("sub/inner")), m_root));
    EXPECT_FALSE(ManagedStorage::isOwnedRegularFile(at(QStringLiteral("missing")), m_root));

    // Each fallback is the opposite of the expected answer, so a call that returned an error would
    // fail the comparison instead of passing unnoticed.
    EXPECT_EQ(ManagedStorage::directoryListingContains(QStringLiteral("plain"), m_root).valueOr(false), true);
    // Names are compared exactly as listed, so the answer does not depend on whether the file
    // system ignores case.
    EXPECT_EQ(ManagedStorage::directoryListingContains(QStringLiteral("PLAIN"), m_root).valueOr(true), false);
    // A folder that does not exist contains nothing: the result is a successful false and not an
    // error.
    EXPECT_EQ(ManagedStorage::directoryListingContains(QStringLiteral("x"), at(QStringLiteral("none"))).valueOr(true),
              false);
}

// Each layout puts one foreign entry on the way to the lock: a linked parent, a linked folder, or
// a ".lock" that is a link, a folder or a file with a second name. The call must fail with an
// inbox error before the callback starts.
TEST_F(Storage, TheLockRefusesWhatItDidNotMakeWithoutRunningTheBody)
{
    enum class Setup { folderLinkedParent, linkedFolder, linkedLock, folderLock, hardLinkedLock };
    struct Case {
        const char* name;
        Setup setup;
    };
    const Case cases[] = {
        {"parent is a link", Setup::folderLinkedParent},
        {"folder is a link", Setup::linkedFolder},
        {".lock is a link", Setup::linkedLock},
        {".lock is a folder", Setup::folderLock},
        {".lock has a second link", Setup::hardLinkedLock},
    };
    int number = 0;
    for (const Case& c : cases) {
        const QString base = at(QStringLiteral("lock%1").arg(number++));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/real")));
        QString folder = base + QStringLiteral("/ImportInbox");
        switch (c.setup) {
        case Setup::folderLinkedParent:
            makeLink(base + QStringLiteral("/real"), base + QStringLiteral("/parent"));
            // The final folder does not exist yet and the link is one level above it, so a check
            // of the last path component alone would miss it.
            folder = base + QStringLiteral("/parent/ImportInbox");
            break;
        case Setup::linkedFolder:
            makeLink(base + QStringLiteral("/real"), folder);
            break;
        case Setup::linkedLock:
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(base + QStringLiteral("/real/target"));
            makeLink(base + QStringLiteral("/real/target"), folder + QStringLiteral("/.lock"));
            break;
        case Setup::folderLock:
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.lock")));
            break;
        case Setup::hardLinkedLock:
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(folder + QStringLiteral("/.lock"));
            // The second name lies outside the locked folder, so it can be noticed through the
            // link count but not by listing the folder.
            ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(),
                             QFile::encodeName(base + QStringLiteral("/real/second")).constData()),
                      0);
            break;
        }
        bool ran = false;
        // The callback assigns the flag and returns it, so it leaves a trace if it runs at all.
        auto result = withLockedManagedPath(folder, [&](const QString&) { return ran = true; });
        ASSERT_FALSE(result.hasValue()) << c.name;
        EXPECT_TRUE(std::holds_alternative<InboxError>(result.error())) << c.name;
        EXPECT_FALSE(ran) << c.name;
    }
}

TEST_F(Storage, TheLockMakesItsFolderAndGivesTheBodysResult)
{
    // The parent "deeper" is missing too, so the call has to create the whole chain before it can
    // place the lock file.
    const QString folder = at(QStringLiteral("deeper/ImportInbox"));
    auto result = withLockedManagedPath(folder, [](const QString& locked) { return locked; });
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(*result, folder);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.lock")).isFile());
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
}

// Two threads each take the lock five times. Both belong to one process, so the lock has to
// exclude threads as well as other processes.
TEST_F(Storage, TwoThreadsLockingOneFolderTakeTurns)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
    };
    // The threads are detached and may outlive the test if the wait below gives up, so each holds
    // its own share of the counters and a copy of the path.
    auto shared = std::make_shared<Shared>();
    const QString folder = at(QStringLiteral("ImportInbox"));
    for (int thread = 0; thread < 2; ++thread) {
        std::thread([shared, folder] {
            for (int round = 0; round < 5; ++round) {
                auto result = withLockedManagedPath(folder, [&](const QString&) {
                    // fetch_add returns the count before the addition; anything but 0 means the
                    // other thread is inside the callback at the same moment.
                    if (shared->inside.fetch_add(1) != 0)
                        shared->overlaps.fetch_add(1);
                    // Staying inside for a few milliseconds gives the other thread time to run
                    // into the lock, so an overlap would be likely to show.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    shared->inside.fetch_sub(1);
                    return true;
                });
                (void)result;
            }
            // The counter changes under the mutex that the waiting test uses, so the final
            // notification cannot slip in between its check and its sleep.
            std::lock_guard guard(shared->mutex);
            ++shared->finished;
            shared->done.notify_all();
        }).detach();
    }
    std::unique_lock guard(shared->mutex);
    // The time limit turns threads that block each other into a failed test instead of a run that
    // never ends. The overlaps are read after both have finished.
    ASSERT_TRUE(shared->done.wait_for(guard, std::chrono::seconds(20), [&] { return shared->finished == 2; }));
    EXPECT_EQ(shared->overlaps.load(), 0);
}

} // namespace
} // namespace lumavoce
