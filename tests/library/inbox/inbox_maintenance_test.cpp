/*
 * Covers what happens to entries once they are in the inbox: listing, verifying, failing,
 * cancelling, clearing, removing and recovery after an interruption. Entries are mostly made by a
 * real add, so their size and digest match their copy, and a test then damages or renames files to
 * recreate a given state. A cancelled entry is marked by its folder name, a failed one by a
 * message in its description, and many checks depend on that difference. The inbox functions are
 * called directly, without the locking accept(), so no lock file shows up in the root.
 */
#include "inbox_fixture.h"

#include "foundation/failing_file_operations.h"
#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_maintenance.h"
#include "library/inbox/inbox_reading.h"

#include <QUrl>

namespace lumavoce {
namespace {

using Entry = inbox::Entry;

// Counts reads of entry copies and fails what the test chooses.
struct CountingFiles : InboxFiles {
    // Not owned. A test may point it at its own operations, which must outlive the calls that use
    // them.
    const FileOperations* ops = &FileOperations::system();
    // Mutable because the hook that counts is const.
    mutable int documentReads = 0;
    const FileOperations& operations() const override { return *ops; }
    void willRead(const QString& path) const override
    {
        // Reads of the description are left out, so the count shows only when a document copy
        // itself was opened for reading.
        if (!path.endsWith(inbox::descriptionFileName))
            ++documentReads;
    }
};

class InboxMaintenance : public testing::InboxFixture {
public:
    Entry added(const QByteArray& bytes = pdf(5000))
    {
        // Counts across all tests in the process, so each source gets a name of its own.
        static int count = 0;
        const QString path = source(QStringLiteral("book%1.pdf").arg(++count), bytes);
        auto entry = inbox::add(root, path, QStringLiteral("pdf"), std::nullopt, QUrl::fromLocalFile(path));
        EXPECT_TRUE(entry);
        return entry ? *entry : Entry{};
    }

    // The flag only picks which of the two names to build; whether such a folder exists is for the
    // caller to check.
    QString folderOf(const Entry& entry, bool cancelled = false) const
    {
        return root + u'/' + (cancelled ? inbox::cancelledEntryName(entry.id) : inbox::entryName(entry.id));
    }

    Entry loaded(const QUuid& id) const
    {
        // Looks up by id, so it finds the entry under its plain name as well as its cancelled one.
        auto entry = inbox::load(id, root);
        EXPECT_TRUE(entry);
        return entry ? *entry : Entry{};
    }

    CountingFiles files;
};

TEST_F(InboxMaintenance, PendingEntriesLeaveOutFailedAndCancelledOnes)
{
    // The creation times 3, 1 and 2 are out of order on purpose: the full list below must come
    // back oldest first, as failed, cancelled, pending.
    const Entry pending = placeEntry(QUuid::createUuid(), 3);
    const Entry failed = placeEntry(QUuid::createUuid(), 1, 64, QStringLiteral("Extraction failed"));
    const Entry cancelled = placeEntry(QUuid::createUuid(), 2, 64, std::nullopt, true);
    auto waiting = inbox::pendingEntries(root, false);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(*waiting, QList<Entry>{pending});
    auto all = inbox::pendingEntries(root, true);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3);
    EXPECT_EQ(all->at(0), failed);
    EXPECT_EQ(all->at(1).id, cancelled.id);
    EXPECT_EQ(all->at(2), pending);
}

TEST_F(InboxMaintenance, VerificationChecksSizeBeforeReadingThenTheDigest)
{
    const Entry entry = added();
    auto verified = inbox::verifiedDocument(root, entry, files);
    ASSERT_TRUE(verified);
    EXPECT_EQ(*verified, folderOf(entry) + QStringLiteral("/document.pdf"));
    // One read of the copy, needed for the digest.
    EXPECT_EQ(files.documentReads, 1);

    QFile copy(*verified);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    // Offset 100 lies in the filler, so one x turns into y. The size stays at 5000 and only the
    // digest can reveal the change.
    ASSERT_TRUE(copy.seek(100));
    copy.write("y");
    // The file stays open, so the buffered byte has to be flushed before the inbox reads the copy.
    copy.flush();
    EXPECT_EQ(inboxErrorOf(inbox::verifiedDocument(root, entry, files).error()), InboxError::corrupt);
    EXPECT_EQ(files.documentReads, 2);
    copy.seek(copy.size());
    copy.write("z");
    copy.close();
    EXPECT_EQ(inboxErrorOf(inbox::verifiedDocument(root, entry, files).error()), InboxError::corrupt);
    // The copy now has 5001 bytes and is refused on size alone, so the count stays at 2.
    EXPECT_EQ(files.documentReads, 2);

    const Entry linked = added();
    // A second hard link leaves size and digest untouched, but the bytes could then be changed
    // through the other name, so the copy is refused as unsafe.
    ASSERT_EQ(::link(QFile::encodeName(folderOf(linked) + QStringLiteral("/document.pdf")).constData(),
                     QFile::encodeName(m_dir.filePath("hard")).constData()),
              0);
    EXPECT_EQ(inboxErrorOf(inbox::verifiedDocument(root, linked, files).error()), InboxError::unsafeFile);

    // A value listed before a failure was recorded no longer matches what is stored.
    const Entry listed = added();
    ASSERT_TRUE(inbox::recordFailure(root, listed.id, QStringLiteral("Try again")));
    EXPECT_EQ(inboxErrorOf(inbox::verifiedDocument(root, listed, files).error()), InboxError::corrupt);
}

TEST_F(InboxMaintenance, AFailureStoresTheFirst512CharactersAndReplacesTheLast)
{
    const Entry entry = added();
    // Two UTF-16 units that form one visible character. The message is 1200 units long but counts
    // as 600 characters, and 512 of them, or 1024 units, are kept. A cut at 512 units would keep
    // only 256.
    const QString combined = QStringLiteral("e\u0301");
    const QString message = combined.repeated(600);
    ASSERT_TRUE(inbox::recordFailure(root, entry.id, message));
    // Comparing the whole entry shows that recording a failure changes nothing but the message.
    Entry expected = entry;
    expected.lastError = combined.repeated(512);
    EXPECT_EQ(loaded(entry.id), expected);

    ASSERT_TRUE(inbox::recordFailure(root, entry.id, QStringLiteral("Second")));
    EXPECT_EQ(loaded(entry.id).lastError, QStringLiteral("Second"));

    ASSERT_TRUE(inbox::markCancelled(root, entry.id));
    // A failure recorded on a cancelled entry keeps the folder's cancelled name, and the stored
    // message is then the one that is read back.
    ASSERT_TRUE(inbox::recordFailure(root, entry.id, QStringLiteral("Third")));
    EXPECT_TRUE(QFileInfo(folderOf(entry, true)).isDir());
    EXPECT_EQ(loaded(entry.id).lastError, QStringLiteral("Third"));
}

TEST_F(InboxMaintenance, CancellingRenamesOnceOrStoresTheMessageWhenTheRenameFails)
{
    const Entry entry = added();
    ASSERT_TRUE(inbox::markCancelled(root, entry.id));
    // Cancelling a second time succeeds and changes nothing.
    ASSERT_TRUE(inbox::markCancelled(root, entry.id));
    EXPECT_TRUE(QFileInfo(folderOf(entry, true)).isDir());
    EXPECT_FALSE(QFileInfo::exists(folderOf(entry)));
    EXPECT_EQ(loaded(entry.id).lastError, inbox::cancellationMessage);

    // The folder rename fails, the rewrite does not: the plain folder carries the message.
    struct FolderRenameFails : FileOperations {
        int rename(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) const override
        {
            // Only the rename to the cancelled name fails. The description is rewritten through a
            // rename too, and that one must go through.
            if (QByteArray(to).endsWith(".cancelled")) {
                errno = EIO;
                return -1;
            }
            return FileOperations::rename(fromFd, from, toFd, to, flags);
        }
    } folderRenameFails;
    const Entry other = added();
    files.ops = &folderRenameFails;
    ASSERT_TRUE(inbox::markCancelled(root, other.id, files));
    EXPECT_TRUE(QFileInfo(folderOf(other)).isDir());
    EXPECT_EQ(loaded(other.id).lastError, inbox::cancellationMessage);

    // Both fail: the rewrite's error is the one reported.
    testing::FailingFileOperations failing;
    failing.failFrom(testing::FailingFileOperations::Step::rename);
    files.ops = &failing;
    // The add does not receive the failing operations, so it succeeds even though they are already
    // armed.
    const Entry third = added();
    auto marked = inbox::markCancelled(root, third.id, files);
    ASSERT_FALSE(marked);
    // The error arrives as a file error with its system code, not as one of the inbox's own
    // errors.
    ASSERT_TRUE(std::holds_alternative<SafeFileError>(marked.error()));
    EXPECT_EQ(std::get<SafeFileError>(marked.error()).systemError, EIO);
    // The failed rewrite left the old description in place.
    EXPECT_FALSE(loaded(third.id).lastError);
}

TEST_F(InboxMaintenance, ClearingFailuresMakesEntriesPendingAgain)
{
    const Entry pending = added();
    const Entry failed = added();
    const Entry cancelled = added();
    ASSERT_TRUE(inbox::recordFailure(root, failed.id, QStringLiteral("Broken")));
    ASSERT_TRUE(inbox::markCancelled(root, cancelled.id));
    const QStringList before = names();

    // An empty set selects nothing, while std::nullopt further down selects every entry. Mixing up
    // the two would clear all failures.
    ASSERT_TRUE(inbox::clearFailures(root, QSet<QUuid>{}));
    // Naming an entry that has no failure is not an error and leaves the names as they were.
    ASSERT_TRUE(inbox::clearFailures(root, QSet<QUuid>{pending.id}));
    EXPECT_EQ(names(), before);
    EXPECT_EQ(inbox::pendingEntries(root, false)->size(), 1);

    ASSERT_TRUE(inbox::clearFailures(root, std::nullopt));
    auto waiting = inbox::pendingEntries(root, false);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->size(), 3);
    // Clearing a cancelled entry also renames its folder back to the plain name.
    EXPECT_TRUE(QFileInfo(folderOf(cancelled)).isDir());
    EXPECT_FALSE(QFileInfo::exists(folderOf(cancelled, true)));

    // Interrupted between the rewrite and the rename: still cancelled.
    ASSERT_TRUE(inbox::markCancelled(root, pending.id));
    testing::FailingFileOperations failing;
    // The 1 lets the first rename through, which is the description's, and fails the next, which
    // is the folder's. This entry is the only one left to clear, so the count is predictable.
    failing.failFrom(testing::FailingFileOperations::Step::rename, 1);
    files.ops = &failing;
    EXPECT_FALSE(inbox::clearFailures(root, std::nullopt, files));
    EXPECT_TRUE(QFileInfo(folderOf(pending, true)).isDir());
    // The rewritten description holds no message any more, so the folder name alone makes the
    // entry read as cancelled.
    EXPECT_EQ(loaded(pending.id).lastError, inbox::cancellationMessage);
}

TEST_F(InboxMaintenance, RemovalDeletesOnlyWhatItChecked)
{
    const Entry entry = added();
    source(QStringLiteral("ImportInbox/") + inbox::entryName(entry.id) + QStringLiteral("/extra"), "x");
    EXPECT_EQ(inboxErrorOf(inbox::remove(root, entry).error()), InboxError::corrupt);
    // The document, the description and the extra file are all still there: the contents are
    // checked before anything is deleted.
    EXPECT_EQ(names(folderOf(entry)).size(), 3);
    ASSERT_TRUE(QFile::remove(folderOf(entry) + QStringLiteral("/extra")));
    Entry otherKind = entry;
    // The id matches but the extension differs from the stored one, so the value does not describe
    // this entry and nothing may be deleted.
    otherKind.fileExtension = QStringLiteral("epub");
    EXPECT_EQ(inboxErrorOf(inbox::remove(root, otherKind).error()), InboxError::corrupt);
    ASSERT_TRUE(inbox::remove(root, entry));
    EXPECT_EQ(names(), QStringList{});

    const Entry cancelled = added();
    ASSERT_TRUE(inbox::markCancelled(root, cancelled.id));
    // The value from before the cancellation is still accepted for removal.
    ASSERT_TRUE(inbox::remove(root, cancelled));
    EXPECT_EQ(names(), QStringList{});
}

TEST_F(InboxMaintenance, LeftoversAreRemovedOnlyWhenAllPassTheirChecks)
{
    EXPECT_EQ(*inbox::removeFailed(root), 0);
    const QString first = inbox::stagingFolderName(QUuid::createUuid());
    const QString second = inbox::stagingFolderName(QUuid::createUuid());
    ASSERT_TRUE(QDir(root).mkdir(first));
    ASSERT_TRUE(QDir(root).mkdir(second));
    source(QStringLiteral("ImportInbox/") + first + QStringLiteral("/document.pdf"), pdf());
    // The first leftover is harmless, but this unknown file in the second blocks both.
    source(QStringLiteral("ImportInbox/") + second + QStringLiteral("/foreign"), "x");
    EXPECT_EQ(inboxErrorOf(inbox::removeFailed(root).error()), InboxError::corrupt);
    // Every leftover is checked before the first is deleted, so the good one survives too.
    EXPECT_EQ(names().size(), 2);
    ASSERT_TRUE(QFile::remove(root + u'/' + second + QStringLiteral("/foreign")));
    const Entry kept = added();
    // An entry that no longer reads is a failed copy too.
    const Entry damaged = added();
    // Overwrites the description with broken JSON.
    source(QStringLiteral("ImportInbox/") + inbox::entryName(damaged.id) + QStringLiteral("/entry.json"), "{");
    // Two staging folders and the damaged entry; the intact entry stays.
    EXPECT_EQ(*inbox::removeFailed(root), 3);
    EXPECT_EQ(names(), QStringList{inbox::entryName(kept.id)});
}

TEST_F(InboxMaintenance, ImportAttemptsAreCountedUntilTheDescriptionIsRewritten)
{
    const Entry entry = added();
    EXPECT_EQ(*inbox::importAttempts(root, entry.id), 0);
    EXPECT_EQ(*inbox::recordImportAttempt(root, entry.id), 1);
    EXPECT_EQ(*inbox::recordImportAttempt(root, entry.id), 2);
    EXPECT_EQ(*inbox::importAttempts(root, entry.id), 2);
    // The count is not part of the entry: a copy listed before it still verifies.
    EXPECT_EQ(loaded(entry.id), entry);
    EXPECT_TRUE(inbox::verifiedDocument(root, entry));
    // A failure (and the retry that clears it) starts the count afresh.
    ASSERT_TRUE(inbox::recordFailure(root, entry.id, QStringLiteral("stopped")));
    EXPECT_EQ(*inbox::importAttempts(root, entry.id), 0);
    EXPECT_EQ(*inbox::recordImportAttempt(root, entry.id), 1);
    // Counting an attempt keeps the stored failure message.
    EXPECT_EQ(loaded(entry.id).lastError, std::optional<QString>(QStringLiteral("stopped")));
    // This rewrites the description once more, so the attempt counted above is dropped again.
    ASSERT_TRUE(inbox::clearFailures(root, std::nullopt));
    EXPECT_EQ(*inbox::importAttempts(root, entry.id), 0);
}

TEST_F(InboxMaintenance, HalfDoneAddsAndRemovalsAreCompletedOrUndoneAsTheirDescriptionsSay)
{
    // A removal stopped after the copy went: only the description is left; one stopped after
    // the description went: only the folder is left.
    const Entry removing = added();
    ASSERT_TRUE(QFile::remove(folderOf(removing) + QStringLiteral("/document.pdf")));
    const Entry emptied = added();
    ASSERT_TRUE(QFile::remove(folderOf(emptied) + QStringLiteral("/document.pdf")));
    ASSERT_TRUE(QFile::remove(folderOf(emptied) + QStringLiteral("/entry.json")));
    // An add stopped after its description was written: complete, so published.
    const Entry complete = added();
    // Moving a finished entry back to its staging name recreates the moment just before
    // publishing.
    ASSERT_TRUE(QDir(root).rename(inbox::entryName(complete.id), inbox::stagingFolderName(complete.id)));
    // An add stopped before its description, and one whose description does not match its copy.
    const Entry undescribed = added();
    ASSERT_TRUE(QFile::remove(folderOf(undescribed) + QStringLiteral("/entry.json")));
    ASSERT_TRUE(QDir(root).rename(inbox::entryName(undescribed.id), inbox::stagingFolderName(undescribed.id)));
    // The replaced copy also has 3000 bytes, 2999 plus the exclamation mark, so only the digest
    // shows that it does not match.
    const Entry mismatched = added(pdf(3000));
    source(QStringLiteral("ImportInbox/") + inbox::entryName(mismatched.id) + QStringLiteral("/document.pdf"),
           pdf(2999) + "!");
    ASSERT_TRUE(QDir(root).rename(inbox::entryName(mismatched.id), inbox::stagingFolderName(mismatched.id)));
    // A description rewrite cut off before its rename.
    const Entry rewriting = added();
    source(QStringLiteral("ImportInbox/") + inbox::entryName(rewriting.id) + QStringLiteral("/.entry.json.tmp-4f2a"),
           "{");
    // A folder whose description names another entry is not ours to judge.
    const Entry foreign = added();
    // Without its document this looks like a half-done removal, but the id in the description does
    // not match the folder name, so it must be left alone.
    ASSERT_TRUE(QFile::remove(folderOf(foreign) + QStringLiteral("/document.pdf")));
    const QUuid elsewhere = QUuid::createUuid();
    ASSERT_TRUE(QDir(root).rename(inbox::entryName(foreign.id), inbox::entryName(elsewhere)));

    auto work = inbox::finishInterruptedWork(root);
    ASSERT_TRUE(work);
    // Two removals finished, one add published, two adds undone and one temporary file deleted.
    // The foreign folder is not counted.
    EXPECT_EQ(*work, (inbox::InterruptedInboxWork{2, 1, 2, 1}));
    QStringList expected{inbox::entryName(complete.id), inbox::entryName(rewriting.id), inbox::entryName(elsewhere)};
    // The ids are random, so the expected names are sorted to match the order of names().
    expected.sort();
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(loaded(complete.id), complete);
    EXPECT_TRUE(inbox::verifiedDocument(root, complete));
    // Only the temporary file is gone; the entry it was meant for is intact.
    EXPECT_EQ(names(folderOf(rewriting)), (QStringList{QStringLiteral("document.pdf"), QStringLiteral("entry.json")}));
    // Run again, nothing changes.
    EXPECT_EQ(*inbox::finishInterruptedWork(root), (inbox::InterruptedInboxWork{}));
}

TEST_F(InboxMaintenance, ARemovalStoppedHalfWayCanBeFinishedByRemovingAgain)
{
    const Entry entry = added();
    ASSERT_TRUE(QFile::remove(folderOf(entry) + QStringLiteral("/document.pdf")));
    // A missing document does not stop a removal, whereas an unexpected extra file does.
    ASSERT_TRUE(inbox::remove(root, entry));
    EXPECT_EQ(names(), QStringList{});
}

} // namespace
} // namespace lumavoce
