/*
 * Runs the start-up repairs on temporary data folders: finishing or undoing parked removals,
 * securing what interrupted imports left, finding books without a record, and deleting stale
 * files. Each test builds a folder with put and folder, calls one repair with the known records,
 * and then checks the result together with the files on disk. Many checks compare the whole tree,
 * so a file that is wrongly moved, created or deleted also fails the test. Letter case matters
 * throughout, because the repairs act only on names spelled exactly as expected.
 */
#include "library/maintenance/start_up_maintenance.h"

#include "documents/managed_document.h"
#include "foundation/failing_file_operations.h"
#include "foundation/file_note.h"
#include "library/storage/managed_storage.h"
#include "planning/model/reading_plan_cache.h"

#include "data_folder_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumavoce {
namespace {

// Managed copies and parking folders use the lower-case form, plan caches and inbox entries the
// upper-case one. ID and parking are built from id, so id has to be defined first.
const QString id = QStringLiteral("6f1c2b4e-1d2a-4b3c-8d4e-5f6a7b8c9d0e");
const QString ID = id.toUpper();
const QString other = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d");
const QString parking = QStringLiteral("PendingRemoval/") + id;

class Maintenance : public ::testing::Test {
public:
    void SetUp() override { reset(); }

    // Gives the test an empty data folder. The table tests call it before each case, and others
    // call it midway to start again; the previous folder is deleted when its QTemporaryDir is
    // replaced.
    void reset()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The temporary path may itself run through a symbolic link on some systems. Resolving it
        // leaves the links a test makes on purpose as the only ones in play.
        root = QDir(m_dir->path()).canonicalPath();
    }

    void put(const QString& relative, const QByteArray& bytes = "x") { testing::putFile(root, relative, bytes); }

    // A failed assertion leaves only this helper; the test is marked as failed but carries on.
    void folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(root + u'/' + relative)); }

    // Every item below the data folder, folders ending in "/", sorted.
    QStringList tree() const
    {
        QStringList items;
        // Hidden items must be listed, since staging copies and temporaries start with a dot.
        // Links are not followed, so what lies behind a linked folder appears only under its real
        // path.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            // Cuts the root and its slash: with root "/tmp/a", "/tmp/a/Documents" becomes
            // "Documents" and then gains "/" as a folder. A link to a folder gets no slash, which
            // is how a test tells it from a real one.
            items.append(path.mid(root.size() + 1)
                         + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString()));
        }
        items.sort();
        return items;
    }

    static QList<RecordedCopy> record(const QString& extension)
    {
        // The recorded file name settles the extension of the restored copy: "pdf" gives the
        // identifier followed by ".pdf".
        return {RecordedCopy{QUuid::fromString(id), id + u'.' + extension}};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString root;
};

// Lets expected trees be written in a readable order and still match tree(), which sorts the same
// way.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Turns a status into something a table can compare. Success gives nullopt, and so does an error
// of another kind, because std::get_if then returns null.
std::optional<StorageRecoveryError> refusal(const Status<ManagedStorageError>& status)
{
    if (status)
        return std::nullopt;
    const auto* error = std::get_if<StorageRecoveryError>(&status.error());
    return error ? std::optional(*error) : std::nullopt;
}

TEST_F(Maintenance, PendingRemovalsAreFinishedOrUndone)
{
    using R = StorageRecoveryError;
    // `after` is the complete tree once the repair has run. "Documents/" appears in it although
    // most setups don't create it: the repair makes the folder once it has accepted the pending
    // folder.
    const struct {
        const char* what;
        std::function<void(Maintenance&)> setup;
        // The records decide the direction: without one the removal is finished, with one it is
        // undone. The recorded name also decides the extension, so an EPUB record takes a parked
        // document.pdf back as ".epub", while a PDF record refuses a parked document.epub.
        QList<RecordedCopy> records;
        std::optional<R> expected;
        QStringList after;
    } cases[] = {
        {"empty pending folder stays",
         [](Maintenance& t) { t.folder("PendingRemoval"); },
         {},
         {},
         {"Documents/", "PendingRemoval/"}},
        {"foreign items are skipped",
         [](Maintenance& t) {
             // Only a folder named by a lower-case identifier counts as a parked removal. A plain
             // file, an upper-case identifier and any other name stay without causing an error.
             t.put("PendingRemoval/file");
             t.folder("PendingRemoval/" + ID);
             t.folder("PendingRemoval/not-a-uuid");
         },
         {},
         {},
         {"Documents/", "PendingRemoval/", "PendingRemoval/" + ID + "/", "PendingRemoval/file",
          "PendingRemoval/not-a-uuid/"}},
        {"no record: finished",
         [](Maintenance& t) {
             t.put(parking + "/document.epub");
             t.put(parking + "/reading.json");
             // The copy and plan of another book lie outside the parking folder, so finishing this
             // removal must not touch them.
             t.put("Documents/" + other + ".pdf");
             t.put(other.toUpper() + ".reading.json");
         },
         {},
         {},
         {"Documents/", "Documents/" + other + ".pdf", "PendingRemoval/", other.toUpper() + ".reading.json"}},
        {"record: undone",
         [](Maintenance& t) {
             t.put(parking + "/document.pdf");
             t.put(parking + "/reading.json");
         },
         record("pdf"),
         {},
         {"Documents/", "Documents/" + id + ".pdf", "PendingRemoval/", ID + ".reading.json"}},
        {"EPUB record takes a parked PDF",
         [](Maintenance& t) { t.put(parking + "/document.pdf"); },
         record("epub"),
         {},
         {"Documents/", "Documents/" + id + ".epub", "PendingRemoval/"}},
        {"unreadable record takes back the kind that was parked",
         [](Maintenance& t) {
             // The record exists but its file name is empty, so the extension comes from the
             // parked document: document.epub returns as ".epub".
             t.put(parking + "/document.epub");
             t.put(parking + "/reading.json");
         },
         {RecordedCopy{QUuid::fromString(id), QString()}},
         {},
         {"Documents/", "Documents/" + id + ".epub", "PendingRemoval/", ID + ".reading.json"}},
        {"PDF record with a parked EPUB",
         [](Maintenance& t) { t.put(parking + "/document.epub"); },
         record("pdf"),
         R::unsafeManagedDirectory,
         {"Documents/", "PendingRemoval/", parking + "/", parking + "/document.epub"}},
        {"both documents",
         [](Maintenance& t) {
             // No record would normally mean deletion, but with two documents the folder is not as
             // a removal leaves it, so both are kept and the repair refuses.
             t.put(parking + "/document.epub");
             t.put(parking + "/document.pdf");
         },
         {},
         R::quarantineCollision,
         {"Documents/", "PendingRemoval/", parking + "/", parking + "/document.epub", parking + "/document.pdf"}},
        {"hidden file",
         [](Maintenance& t) { t.put(parking + "/.hidden"); },
         {},
         R::unsafeManagedDirectory,
         {"Documents/", "PendingRemoval/", parking + "/", parking + "/.hidden"}},
        {"managed copy already back",
         [](Maintenance& t) {
             t.put(parking + "/document.pdf", "parked");
             t.put("Documents/" + id + ".pdf", "present");
         },
         record("pdf"),
         R::quarantineCollision,
         {"Documents/", "Documents/" + id + ".pdf", "PendingRemoval/", parking + "/", parking + "/document.pdf"}},
        {"empty parking folder, no record",
         [](Maintenance& t) { t.folder(parking); },
         {},
         {},
         {"Documents/", "PendingRemoval/"}},
        {"empty parking folder, record",
         [](Maintenance& t) { t.folder(parking); },
         record("pdf"),
         {},
         {"Documents/", "PendingRemoval/"}},
        {"linked pending folder",
         [](Maintenance& t) {
             // The folder behind the link looks like a valid parked removal, so following the link
             // would delete it. The refusal comes before "Documents" is created, which is why that
             // folder is absent afterwards.
             t.folder("elsewhere/" + id);
             QFile::link(t.root + "/elsewhere", t.root + "/PendingRemoval");
         },
         {},
         R::unsafeManagedDirectory,
         {"PendingRemoval", "elsewhere/", "elsewhere/" + id + "/"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        reset();
        each.setup(*this);
        EXPECT_EQ(refusal(finishPendingRemovals(root, each.records)), each.expected);
        EXPECT_EQ(tree(), sorted(each.after));
    }

    // Nothing pending: not even the data folder is looked at.
    EXPECT_TRUE(finishPendingRemovals(root + QStringLiteral("/missing"), {}));
}

TEST_F(Maintenance, AnInterruptedUndoIsCompletedNextTimeAndNeverOverwrites)
{
    put(parking + "/document.pdf");
    put(parking + "/reading.json");
    testing::FailingFileOperations failing;
    // The first rename brings the document back and the next one, for the plan, fails, which
    // leaves the undo half done.
    failing.failFrom(testing::FailingFileOperations::Step::rename, 1);
    EXPECT_FALSE(finishPendingRemovals(root, record("pdf"), {&failing}));
    EXPECT_TRUE(QFileInfo::exists(root + "/Documents/" + id + ".pdf"));
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + parking + "/reading.json"));
    // The managed copy is already back here too, but no document is parked any more, so this is no
    // collision: only the plan still has to move.
    ASSERT_TRUE(finishPendingRemovals(root, record("pdf")));
    EXPECT_EQ(tree(), sorted({"Documents/", "Documents/" + id + ".pdf", "PendingRemoval/", ID + ".reading.json"}));

    // A copy that appears between the check and the move stays as it is.
    reset();
    put(parking + "/document.pdf", "parked");
    // Writes the target just before the real rename, after the repair has done its own check. Only
    // a rename that itself refuses an existing target can keep the new file.
    struct AppearsFirst : FileOperations {
        QString target;
        int rename(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) const override
        {
            QFile file(target);
            (void)file.open(QIODevice::WriteOnly);
            file.write("theirs");
            // Closing the file puts its content on disk before the rename is tried.
            file.close();
            return FileOperations::rename(fromFd, from, toFd, to, flags);
        }
    } appears;
    appears.target = root + "/Documents/" + id + ".pdf";
    EXPECT_EQ(refusal(finishPendingRemovals(root, record("pdf"), {&appears})),
              StorageRecoveryError::quarantineCollision);
    QFile kept(appears.target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("theirs"));
    // The refused move must also leave the parked document in place, so neither of the two copies
    // is lost.
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + parking + "/document.pdf"));
}

// Returns the permission bits alone: a regular file with mode 0100600 gives 0600. lstat looks at a
// link itself and not its target, and a missing path gives -1, which matches no expected mode.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST_F(Maintenance, LeftoversOfInterruptedImportsAreSecuredByBook)
{
    const QUuid batch = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    MaintenanceOptions options;
    // A fixed batch identifier makes the destination paths predictable. The callback captures
    // `batch` by reference, so `batch` has to outlive the options.
    options.makeBatchID = [&] { return batch; };
    const QString batchFolder = "InterruptedImports/" + batch.toString(QUuid::WithoutBraces) + u'/';
    const QString recorded = QStringLiteral("22222222-3333-4444-8555-666666666666");
    const QString epub = QStringLiteral("33333333-4444-4555-8666-777777777777");

    // Clean: nothing made.
    folder("Documents");
    EXPECT_EQ(*recoverInterruptedImports(root, {}, options), 0);
    // No "InterruptedImports" folder may appear when there is nothing to secure.
    EXPECT_EQ(tree(), QStringList{"Documents/"});

    // A managed copy is a book whose record is missing, never a leftover, with or without its
    // plan cache.
    put("Documents/" + id + ".pdf");
    put(ID + ".reading.json");
    // A plan with no managed copy beside it is a leftover, unlike the plan of `id` above, whose
    // copy is there.
    const QString planOnly = QStringLiteral("44444444-5555-4666-8777-888888888888");
    put(planOnly.toUpper() + ".reading.json");
    put("Documents/" + recorded + ".pdf");
    // A staging copy is a leftover even when its book has a record and a managed copy: both of
    // those stay and only this file moves.
    put("Documents/." + recorded + ".importing");
    put("Documents/" + epub + ".epub");
    // Names in another letter case, links and folders are not ours to move.
    put(id + ".reading.json");
    put("Documents/" + other.toUpper() + ".pdf");
    put("Documents/" + other + ".PDF");
    // Joins the first 8 characters of one identifier to the rest of another, giving a well-formed
    // name nothing else here uses. It is passed over only because it is a folder.
    folder("Documents/" + epub.left(8) + other.mid(8) + ".pdf");
    QFile::link(root + "/Documents/" + id + ".pdf", root + "/Documents/" + other + ".epub");

    auto secured = recoverInterruptedImports(root, {QUuid::fromString(recorded)}, options);
    ASSERT_TRUE(secured);
    // The two are the plan without a copy and the staging copy of the recorded book.
    EXPECT_EQ(*secured, 2);
    const QStringList after = tree();
    for (const QString& path :
         {batchFolder + planOnly + "/reading.json", batchFolder + recorded + "/staged.importing"}) {
        EXPECT_TRUE(after.contains(path)) << path.toStdString();
        // Secured files must be readable and writable by their owner alone, and the folders around
        // them open to the owner alone.
        EXPECT_EQ(modeOf(root + u'/' + path), 0600);
    }
    EXPECT_EQ(modeOf(root + "/InterruptedImports"), 0700);
    EXPECT_EQ(modeOf(root + u'/' + batchFolder + recorded), 0700);
    // Both spellings of the plan name for `id` must still be there, so this test needs a file
    // system that tells upper and lower case apart.
    for (const QString& path :
         {"Documents/" + id + ".pdf", ID + ".reading.json", "Documents/" + recorded + ".pdf",
          "Documents/" + epub + ".epub", id + ".reading.json", "Documents/" + other.toUpper() + ".pdf",
          "Documents/" + other + ".PDF", "Documents/" + other + ".epub"})
        EXPECT_TRUE(after.contains(path)) << path.toStdString();

    // A second run secures into a batch of its own; without "Documents" only plans count, the
    // one whose copy is now gone among them.
    QDir(root + "/Documents").removeRecursively();
    // This plan and the one of `id`, whose copy has just been deleted, make the two expected
    // below. The lower-case plan name is still ignored.
    put(other.toUpper() + ".reading.json");
    // No options are passed, so the batch gets an identifier of its own and the first batch stays
    // as it was.
    EXPECT_EQ(*recoverInterruptedImports(root, {}), 2);
    EXPECT_EQ(QDir(root + "/InterruptedImports").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // A linked recovery folder: nothing moves.
    reset();
    put(ID + ".reading.json");
    folder("elsewhere");
    // Moving files through the link would put them outside the recovery folder, so the call fails
    // and the plan stays where it was.
    QFile::link(root + "/elsewhere", root + "/InterruptedImports");
    auto refused = recoverInterruptedImports(root, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<StorageRecoveryError>(refused.error()), StorageRecoveryError::unsafeManagedDirectory);
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + ID + ".reading.json"));
}

TEST_F(Maintenance, NothingOfABookWhoseInboxEntryRemainsIsSecured)
{
    // An import stopped after its copy: the entry imports it again, so its copy, plan and
    // staging copy stay where that import finds them.
    const QString waiting = QStringLiteral("55555555-6666-4777-8888-999999999999");
    put("Documents/" + id + ".epub");
    put("Documents/." + id + ".importing");
    put(ID + ".reading.json");
    put("Documents/" + waiting + ".pdf");
    // The plain, cancelled and staging forms of an entry name all give their identifier, so a
    // half-written or cancelled entry protects its book as well. The name that holds no identifier
    // is skipped.
    folder("ImportInbox/" + ID);
    folder("ImportInbox/" + waiting.toUpper() + ".cancelled");
    folder("ImportInbox/." + other.toUpper() + ".staging");
    folder("ImportInbox/not-an-entry");
    const QSet<QUuid> inboxIDs = inboxEntryIDs(root + "/ImportInbox");
    EXPECT_EQ(inboxIDs, (QSet<QUuid>{QUuid::fromString(id), QUuid::fromString(waiting), QUuid::fromString(other)}));

    const QStringList before = tree();
    EXPECT_EQ(*recoverInterruptedImports(root, {}, inboxIDs), 0);
    // Comparing whole trees also shows that no empty recovery folder was made.
    EXPECT_EQ(tree(), before);
    // Without the entries only the staging copy is left over: the managed copies are books.
    EXPECT_EQ(*recoverInterruptedImports(root, {}, QSet<QUuid>{}), 1);
    EXPECT_TRUE(QFileInfo::exists(root + "/Documents/" + id + ".epub"));
    EXPECT_TRUE(QFileInfo::exists(root + "/Documents/" + waiting + ".pdf"));
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + ID + ".reading.json"));
}

TEST_F(Maintenance, EveryCopyWithoutARecordIsABookNamedAsItsImportNamedIt)
{
    const QString starter = QStringLiteral("11111111-2222-4333-8444-555555555555");
    const QString titled = QStringLiteral("77777777-8888-4999-8aaa-bbbbbbbbbbbb");
    const QString waiting = QStringLiteral("55555555-6666-4777-8888-999999999999");
    const QString recorded = QStringLiteral("22222222-3333-4444-8555-666666666666");
    // Attaches a title to an existing file, so put has to come first. The file is opened for
    // reading because opening it with WriteOnly would empty it and spoil the size checked at the
    // end.
    const auto note = [&](const QString& relative, const QString& title) {
        QFile file(root + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(writeFileNote(file.handle(), managedCopyTitleNote, title));
    };
    // A copy with its plan (whose first heading is no title: "Brief Contents") and the title its
    // import kept with it.
    put("Documents/" + id + ".epub", QByteArray(1234, 'e'));
    note("Documents/" + id + ".epub", QStringLiteral("idpf_moby-dick"));
    {
        // The plan is there to supply its version, 13, and a heading that must not become the
        // book's name.
        ReadingPlan plan;
        plan.documentID = QUuid::fromString(id);
        ReadingSegment heading;
        heading.documentID = plan.documentID;
        heading.sourceText = QStringLiteral("Brief Contents");
        heading.spokenText = heading.sourceText;
        heading.role = ReadingStructuralRole::heading;
        plan.segments = {heading};
        plan.planVersion = 13;
        auto folder = SafeDirectory::openRoot(root);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(writeReadingPlanCache(*folder, plan));
    }
    // Copies without a kept title: one whose document names itself (its plan unreadable), one
    // that does not (no plan at all), a starter book the catalogue names.
    put("Documents/" + titled + ".pdf", QByteArray(10, 'p'));
    // A plan that can't be read must not hide the book; it is still found, with plan version 0.
    put(titled.toUpper() + ".reading.json", "not a plan");
    put("Documents/" + other + ".pdf");
    put("Documents/" + starter + ".epub");
    // This copy has a kept title and a catalogue name, and the expected "Starter Book" shows that
    // the catalogue wins.
    note("Documents/" + starter + ".epub", QStringLiteral("starter-file"));
    // A copy whose entry still waits is imported again; a recorded one is in the library.
    put("Documents/" + waiting + ".pdf");
    put("Documents/" + recorded + ".pdf");

    // Stands in for reading a title out of the document. It answers for one path only, with untidy
    // spacing, so the result "The Ferry" shows that the ends are trimmed and inner runs of spaces
    // become one.
    const DocumentOwnTitle ownTitle = [&](const QString& path) -> std::optional<QString> {
        if (path == root + "/Documents/" + titled + ".pdf")
            return QStringLiteral("  The   Ferry\n");
        return std::nullopt;
    };
    auto found = findOrphanedBooks(root, {QUuid::fromString(recorded)}, {QUuid::fromString(waiting)},
                                   {{QUuid::fromString(starter), QStringLiteral("Starter Book")}}, ownTitle);
    ASSERT_TRUE(found);
    // Keyed by file name, so the checks don't depend on the order in which the books are found.
    QHash<QString, OrphanedBook> books;
    for (const OrphanedBook& book : std::as_const(*found))
        books.insert(book.managedFileName, book);
    // Six copies lie in "Documents"; the waiting one and the recorded one are left out, which
    // leaves four.
    EXPECT_EQ(books.keys().size(), 4);
    const struct {
        QString file;
        QString title;
        qint64 planVersion;
    } expected[] = {
        {id + ".epub", QStringLiteral("idpf_moby-dick"), 13},
        {titled + ".pdf", QStringLiteral("The Ferry"), 0},
        {other + ".pdf", QStringLiteral("Untitled PDF"), 0},
        {starter + ".epub", QStringLiteral("Starter Book"), 0},
    };
    for (const auto& each : expected) {
        SCOPED_TRACE(each.file.toStdString());
        ASSERT_TRUE(books.contains(each.file));
        const OrphanedBook& book = books.value(each.file);
        // The part of the file name before the first dot is the book's identifier.
        EXPECT_EQ(book.id, QUuid::fromString(each.file.section(u'.', 0, 0)));
        EXPECT_EQ(book.displayName, each.title);
        EXPECT_EQ(book.planVersion, each.planVersion);
        EXPECT_TRUE(book.importedAt.isValid());
    }
    EXPECT_EQ(books.value(id + ".epub").fileSizeBytes, 1234);
}

TEST_F(Maintenance, LeftoverHighlightsAndStaleTemporariesAreRemoved)
{
    // One fixed time serves both for ageing the files and for the calls, so their age doesn't
    // depend on how long the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString known = QStringLiteral("22222222-3333-4444-8555-666666666666");
    put("Highlights/" + known + ".highlights.json");
    put("Highlights/" + id + ".highlights.json");
    // Highlights use the lower-case identifier and layouts the upper-case one, so this file and
    // the lower-case layout below are not recognised and stay.
    put("Highlights/" + id.toUpper() + ".highlights.json");
    put("." + ID + ".reading.json.tmp-1f2e3d");
    put("." + ID + ".reading.json.tmp-aa");
    put("Highlights/." + known + ".highlights.json.tmp-77");
    put(".Library.store.tmp-12");
    // "zz" is not hexadecimal, so this file stays although it is old. The ".tmp-aa" file has a
    // proper ending and stays only because it is recent.
    put("." + ID + ".reading.json.tmp-zz");
    put(known.toUpper() + ".layout.json");
    put(ID + ".layout.json");
    put(id + ".layout.json");
    put("." + ID + ".layout.json.tmp-5a");
    // Three of the temporaries are two days old; the other stays: it may be a write under way.
    for (const QString& old :
         {"." + ID + ".reading.json.tmp-1f2e3d", "Highlights/." + known + ".highlights.json.tmp-77",
          QStringLiteral(".Library.store.tmp-12"), "." + ID + ".reading.json.tmp-zz",
          "." + ID + ".layout.json.tmp-5a"}) {
        QFile file(root + u'/' + old);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the content was written, since a later write would make the file
        // look new again. ReadWrite keeps that content.
        ASSERT_TRUE(file.setFileTime(now.addDays(-2), QFileDevice::FileModificationTime));
    }

    // Books without a record whose copy is still somewhere in the data folder keep their
    // highlights: in "Documents", parked for a removal, secured from an import, waiting in the inbox.
    const QStringList copied{
        QStringLiteral("a0000000-0000-4000-8000-000000000001"), QStringLiteral("a0000000-0000-4000-8000-000000000002"),
        QStringLiteral("a0000000-0000-4000-8000-000000000003"), QStringLiteral("a0000000-0000-4000-8000-000000000004")};
    // Each of the four places names the book in its own way: as a file, a parking folder, a folder
    // within a batch, and an upper-case inbox entry with a suffix. Any one of them is enough to
    // keep its highlights.
    put("Documents/" + copied[0] + ".epub");
    put("PendingRemoval/" + copied[1] + "/document.pdf");
    put("InterruptedImports/" + other + u'/' + copied[2] + "/document.pdf");
    put("ImportInbox/" + copied[3].toUpper() + ".cancelled/document.pdf");
    for (const QString& book : copied)
        put("Highlights/" + book + ".highlights.json");

    // While the records are unknown, highlights and layouts stay; only names written as the
    // application writes them go.
    EXPECT_EQ(removeLeftoverFiles(root, std::nullopt, now), (LeftoverFiles{0, 3, 0}));
    // The first call has already removed the three old temporaries, so the middle count is now 0.
    // With the records known, one highlights file and one layout of `id` go, as that book has
    // neither a record nor a copy.
    EXPECT_EQ(removeLeftoverFiles(root, QSet<QUuid>{QUuid::fromString(known)}, now), (LeftoverFiles{1, 0, 1}));
    QStringList kept{"." + ID + ".reading.json.tmp-aa",
                     "." + ID + ".reading.json.tmp-zz",
                     ".Library.store.tmp-12",
                     "Highlights/",
                     "Highlights/" + known + ".highlights.json",
                     "Highlights/" + id.toUpper() + ".highlights.json",
                     known.toUpper() + ".layout.json",
                     id + ".layout.json"};
    for (const QString& book : copied)
        kept.append("Highlights/" + book + ".highlights.json");
    QStringList found;
    // Leaves out the folders that only hold the copies, so the comparison covers the files this
    // repair may delete.
    for (const QString& item : tree())
        if (!item.startsWith(QLatin1String("Documents")) && !item.startsWith(QLatin1String("PendingRemoval"))
            && !item.startsWith(QLatin1String("InterruptedImports")) && !item.startsWith(QLatin1String("ImportInbox")))
            found.append(item);
    EXPECT_EQ(found, sorted(kept));
}

} // namespace
} // namespace lumavoce
