// A book's managed copy is proven before it is read: a copy changed on disk is refused as
// damaged, whether or not its plan is cached.

#include "reading_fixture.h"

#include "library/store/imports/managed_copy_check.h"

#include <QCryptographicHash>
#include <QFile>

namespace lumavoce {
namespace {

const QString damagedText = QStringLiteral("This book's document file in the library was changed or damaged on disk, "
                                           "so Lumavoce will not read it. Remove the book and import the original "
                                           "file again.");

class ManagedCopyProof : public testing::ReadingStore {
protected:
    void setModified(const QString& path, qint64 secondsAgo)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }
};

TEST_F(ManagedCopyProof, TheFirstOpeningProvesTheCopyAndLaterChangesAreRefused)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    DocumentRecord* other = addPDFBook(QStringLiteral("Lighthouse"));
    EXPECT_EQ(record->sha256(), std::nullopt);
    open(record);
    ASSERT_EQ(store().activeDocument(), record);
    ASSERT_TRUE(record->sha256());
    const QByteArray bytes = [&] {
        QFile file(managedPath(*record));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    EXPECT_EQ(*record->sha256(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(record->fileModifiedAt(), managedCopyModifiedAt(managedPath(*record)));

    // Touched but the same bytes: opens, and the new time is kept.
    open(other);
    setModified(managedPath(*record), 60);
    open(record);
    EXPECT_EQ(store().activeDocument(), record);
    EXPECT_EQ(record->fileModifiedAt(), managedCopyModifiedAt(managedPath(*record)));

    // Replaced with other bytes of the same size, and cut short: refused, cache or none.
    // A new plan reads the whole copy: its bytes are compared even when size and time say
    // nothing changed.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool dropPlan;
        bool keepsTime;
    };
    QByteArray replaced = bytes;
    replaced[replaced.size() / 2] = replaced[replaced.size() / 2] ^ 0x20;
    const Case cases[] = {
        {"one byte changed, plan cached", replaced, false, false},
        {"cut short, plan cached", bytes.left(bytes.size() / 2), false, false},
        {"one byte changed, plan gone", replaced, true, false},
        {"one byte changed with its time restored, plan gone", replaced, true, true},
    };
    for (const Case& c : cases) {
        open(other);
        store().setMessage(std::nullopt);
        const std::optional<QDateTime> recordedTime = record->fileModifiedAt();
        ASSERT_TRUE(writeFile(managedPath(*record), c.bytes)) << c.name;
        if (c.keepsTime) {
            QFile file(managedPath(*record));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(*recordedTime, QFileDevice::FileModificationTime));
        }
        if (c.dropPlan)
            QFile::remove(cachePath(*record));
        open(record);
        EXPECT_NE(store().activeDocument(), record) << c.name;
        EXPECT_EQ(store().message(), std::optional<QString>(damagedText)) << c.name;
    }
    // The plan was not rebuilt from the wrong file.
    EXPECT_FALSE(QFileInfo::exists(cachePath(*record)));
}

} // namespace
} // namespace lumavoce
