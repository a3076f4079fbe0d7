#include "library/maintenance/start_up_maintenance.h"

#include "foundation/failing_file_operations.h"
#include "library/storage/managed_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumavoce {
namespace {

const QString id = QStringLiteral("6f1c2b4e-1d2a-4b3c-8d4e-5f6a7b8c9d0e");
const QString ID = id.toUpper();
const QString other = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d");
const QString parking = QStringLiteral("PendingRemoval/") + id;

class Maintenance : public ::testing::Test {
public:
    void SetUp() override { reset(); }

    void reset()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        root = QDir(m_dir->path()).canonicalPath();
    }

    void put(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = root + u'/' + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(root + u'/' + relative)); }

    // Every item below the data folder, folders ending in "/", sorted.
    QStringList tree() const
    {
        QStringList items;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            items.append(path.mid(root.size() + 1)
                         + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString()));
        }
        items.sort();
        return items;
    }

    static QList<RecordedCopy> record(const QString& extension)
    {
        return {RecordedCopy{QUuid::fromString(id), id + u'.' + extension}};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString root;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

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
    const struct {
        const char* what;
        std::function<void(Maintenance&)> setup;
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
        {"PDF record with a parked EPUB",
         [](Maintenance& t) { t.put(parking + "/document.epub"); },
         record("pdf"),
         R::unsafeManagedDirectory,
         {"Documents/", "PendingRemoval/", parking + "/", parking + "/document.epub"}},
        {"both documents",
         [](Maintenance& t) {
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
    failing.failFrom(testing::FailingFileOperations::Step::rename, 1);
    EXPECT_FALSE(finishPendingRemovals(root, record("pdf"), {&failing}));
    EXPECT_TRUE(QFileInfo::exists(root + "/Documents/" + id + ".pdf"));
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + parking + "/reading.json"));
    ASSERT_TRUE(finishPendingRemovals(root, record("pdf")));
    EXPECT_EQ(tree(), sorted({"Documents/", "Documents/" + id + ".pdf", "PendingRemoval/", ID + ".reading.json"}));

    // A copy that appears between the check and the move stays as it is.
    reset();
    put(parking + "/document.pdf", "parked");
    struct AppearsFirst : FileOperations {
        QString target;
        int rename(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) const override
        {
            QFile file(target);
            (void)file.open(QIODevice::WriteOnly);
            file.write("theirs");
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
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + parking + "/document.pdf"));
}

int modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST_F(Maintenance, LeftoversOfInterruptedImportsAreSecuredByBook)
{
    const QUuid batch = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    MaintenanceOptions options;
    options.makeBatchID = [&] { return batch; };
    const QString batchFolder = "InterruptedImports/" + batch.toString(QUuid::WithoutBraces) + u'/';
    const QString recorded = QStringLiteral("22222222-3333-4444-8555-666666666666");
    const QString epub = QStringLiteral("33333333-4444-4555-8666-777777777777");

    // Clean: nothing made.
    folder("Documents");
    EXPECT_EQ(*recoverInterruptedImports(root, {}, options), 0);
    EXPECT_EQ(tree(), QStringList{"Documents/"});

    put("Documents/" + id + ".pdf");
    put(ID + ".reading.json");
    put("Documents/" + recorded + ".pdf");
    put("Documents/." + recorded + ".importing");
    put("Documents/" + epub + ".epub");
    // Names in another letter case, links and folders are not ours to move.
    put(id + ".reading.json");
    put("Documents/" + other.toUpper() + ".pdf");
    put("Documents/" + other + ".PDF");
    folder("Documents/" + epub.left(8) + other.mid(8) + ".pdf");
    QFile::link(root + "/Documents/" + id + ".pdf", root + "/Documents/" + other + ".epub");

    auto secured = recoverInterruptedImports(root, {QUuid::fromString(recorded)}, options);
    ASSERT_TRUE(secured);
    EXPECT_EQ(*secured, 4);
    const QStringList after = tree();
    for (const QString& path : {batchFolder + id + "/document.pdf", batchFolder + id + "/reading.json",
                                batchFolder + recorded + "/staged.importing", batchFolder + epub + "/document.epub"}) {
        EXPECT_TRUE(after.contains(path)) << path.toStdString();
        EXPECT_EQ(modeOf(root + u'/' + path), 0600);
    }
    EXPECT_EQ(modeOf(root + "/InterruptedImports"), 0700);
    EXPECT_EQ(modeOf(root + u'/' + batchFolder + id), 0700);
    for (const QString& path :
         {"Documents/" + recorded + ".pdf", id + ".reading.json", "Documents/" + other.toUpper() + ".pdf",
          "Documents/" + other + ".PDF", "Documents/" + other + ".epub"})
        EXPECT_TRUE(after.contains(path)) << path.toStdString();

    // A second run secures into a batch of its own; without "Documents" only plans count.
    QDir(root + "/Documents").removeRecursively();
    put(other.toUpper() + ".reading.json");
    EXPECT_EQ(*recoverInterruptedImports(root, {}), 1);
    EXPECT_EQ(QDir(root + "/InterruptedImports").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // A linked recovery folder: nothing moves.
    reset();
    put(ID + ".reading.json");
    folder("elsewhere");
    QFile::link(root + "/elsewhere", root + "/InterruptedImports");
    auto refused = recoverInterruptedImports(root, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<StorageRecoveryError>(refused.error()), StorageRecoveryError::unsafeManagedDirectory);
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + ID + ".reading.json"));
}

} // namespace
} // namespace lumavoce
