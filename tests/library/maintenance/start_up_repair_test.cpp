#include "library/maintenance/start_up_repair.h"

#include "library/inbox/inbox_layout.h"
#include "library/maintenance/start_up_notices.h"
#include "library/model/model_context.h"

#include "data_folder_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QUuid lost = QUuid::fromString(QStringLiteral("6f1c2b4e-1d2a-4b3c-8d4e-5f6a7b8c9d0e"));
const QUuid stray = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d"));
const QUuid abandoned = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString planName(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".reading.json");
}

class StartUpRepair : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = QDir(m_dir.path()).canonicalPath();
        openContext();
    }

    void openContext()
    {
        context.reset();
        auto opened = ModelContext::open(root);
        ASSERT_TRUE(opened);
        context = std::move(*opened);
        ASSERT_TRUE(context->fetchAll());
    }

    void put(const QString& relative, const QByteArray& bytes = "x") { testing::putFile(root, relative, bytes); }

    bool exists(const QString& relative) const { return QFileInfo::exists(root + u'/' + relative); }

    LibraryAtStartUp library() const
    {
        LibraryAtStartUp library;
        library.root = root;
        library.inboxFolder = root + QStringLiteral("/ImportInbox");
        library.now = QDateTime::currentDateTimeUtc();
        return library;
    }

    QList<QUuid> recordIDs()
    {
        QList<QUuid> ids;
        auto records = context->fetchAll();
        EXPECT_TRUE(records);
        if (records)
            for (const DocumentRecord* record : std::as_const(*records))
                ids.append(record->id());
        return ids;
    }

    QTemporaryDir m_dir;
    QString root;
    std::unique_ptr<ModelContext> context;
};

// A copy without a record is a book: recorded again with the plan it kept, while a plan of a
// book with nothing left is secured and an add cut off before its description is dropped.
TEST_F(StartUpRepair, LostBooksAreAdoptedAndOnlyWhatNoBookOwnsIsSecured)
{
    put(QStringLiteral("Documents/") + lower(lost) + QStringLiteral(".pdf"));
    put(planName(lost), "not a plan");
    put(planName(stray), "not a plan");
    put(QStringLiteral("ImportInbox/") + inbox::stagingFolderName(abandoned) + QStringLiteral("/document.pdf"));

    const StartUpRecovery recovery = recoverAtStartUp(*context, library());

    EXPECT_EQ(recovery.notices, (QStringList{abandonedAddsMessage(1), rebuiltBooksMessage(1)}));
    EXPECT_EQ(recovery.adoptedBooks, 1);
    ASSERT_TRUE(recovery.secured);
    EXPECT_EQ(*recovery.secured, 1);
    EXPECT_EQ(recordIDs(), QList<QUuid>{lost});
    EXPECT_TRUE(exists(QStringLiteral("Documents/") + lower(lost) + QStringLiteral(".pdf")));
    EXPECT_TRUE(exists(planName(lost)));
    EXPECT_FALSE(exists(planName(stray)));
    EXPECT_FALSE(exists(QStringLiteral("ImportInbox/") + inbox::stagingFolderName(abandoned)));

    // The next start, with the book recorded, finds nothing to do.
    LibraryAtStartUp next = library();
    next.records = {RecordedCopy{lost, lower(lost) + QStringLiteral(".pdf")}};
    const StartUpRecovery again = recoverAtStartUp(*context, next);
    EXPECT_EQ(again.notices, QStringList{});
    EXPECT_EQ(again.adoptedBooks, 0);
    ASSERT_TRUE(again.secured);
    EXPECT_EQ(*again.secured, 0);
}

// A row no record can hold is kept in a copy of the library file and taken out of it; its book
// then comes back from its copy like any book that lost its record.
TEST_F(StartUpRepair, AnUnreadableRowIsSetAsideAndItsBookComesBackFromItsCopy)
{
    const QDateTime imported = QDateTime::fromMSecsSinceEpoch(1750000000000, Qt::UTC);
    ASSERT_TRUE(context->insert(std::make_unique<DocumentRecord>(lost, QStringLiteral("Harbour"),
                                                                 lower(lost) + QStringLiteral(".pdf"), imported, 1)));
    ASSERT_TRUE(context->save());
    put(QStringLiteral("Documents/") + lower(lost) + QStringLiteral(".pdf"));
    {
        QSqlQuery damage(QSqlDatabase::database(context->connectionName()));
        ASSERT_TRUE(damage.exec(QStringLiteral("UPDATE DocumentRecord SET id = 'not-a-uuid'")));
    }
    openContext();
    ASSERT_EQ(context->unreadableRows().size(), 1);
    LibraryAtStartUp startUp = library();
    startUp.records = {RecordedCopy{stray, lower(stray) + QStringLiteral(".epub")}};
    // The unreadable row names no book: only the readable records count.
    EXPECT_EQ(recordedCopies(startUp, *context), startUp.records);

    const StartUpRecovery recovery = recoverAtStartUp(*context, startUp);

    const QStringList copies = QDir(root).entryList({QStringLiteral("Library.store.unreadable-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(recovery.notices,
              (QStringList{unreadableRowsSetAsideMessage(1, root + u'/' + copies.first()), rebuiltBooksMessage(1)}));
    EXPECT_EQ(context->unreadableRows(), QStringList{});
    EXPECT_EQ(recordIDs(), QList<QUuid>{lost});
}

} // namespace
} // namespace lumavoce
