/*
 * Runs the highlight store against a real temporary folder and checks both its answers and what is
 * left on disk. The fixture can go through the store or plant a file directly, so that content the
 * store itself would refuse can be put in its way. Whether a call wrote anything is judged by the
 * file's inode or its bytes. The file operations handed to the store can be told to fail at a
 * chosen step, which shows that a failed save keeps the earlier file. A final test fixes the
 * wording of the error messages.
 */
#include "reader/highlights/reader_highlight_store.h"

#include "foundation/failing_file_operations.h"
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = ReaderHighlightError::Kind;
using testing::FailingFileOperations;

const QUuid book = QUuid::fromString(QStringLiteral("7A0B8C9D-1E2F-4A3B-8C4D-5E6F7A8B9C0D"));
// The time ends in 123 milliseconds, so a highlight read back from disk equals this value only if
// storage keeps fractions of a second.
const QDateTime fixedTime = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);

SourcePage pageOf(const QString& text, qint64 index = 0, const QUuid& documentID = book)
{
    SourcePage page;
    page.documentID = documentID;
    page.pageIndex = index;
    page.canonicalText = text;
    return page;
}

// Tells whether the file was replaced: a save that renames a new file into place changes the inode
// even when the bytes are identical. lstat looks at a link itself, not its target. A missing file
// gives 0, so two missing files compare as equal; compare only where the file is known to exist.
ino_t inodeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Each test gets its own temporary folder, with the store's folder one level below it and not yet
// created. The clock is fixed so that creation times can be compared exactly.
class HighlightStore : public ::testing::Test {
protected:
    HighlightStore()
        : m_store(QUrl::fromLocalFile(folder()), m_operations)
    {
        m_store.setClock([] { return fixedTime; });
    }

    QString folder() const { return m_data.filePath(QStringLiteral("Highlights")); }
    QString file() const { return folder() + QLatin1Char('/') + ReaderHighlightStore::fileName(book); }

    // A file that cannot be opened yields a marker instead of empty bytes, so a vanished file is
    // not mistaken for an empty one.
    QByteArray contents() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Bypasses the store and replaces whatever the file held. The folder is made first because the
    // store may not have created it yet. A failed ASSERT ends only this helper, not the test that
    // called it.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The range length is taken from the text, so the two agree until a test changes one of them.
    // Nothing compares the text with a page, and each call draws a new id, so keep the returned
    // value when the id matters later.
    static ReaderHighlight highlight(qint64 location, const QString& text, qint64 page = 0)
    {
        return ReaderHighlight{QUuid::createUuid(), book, page, SourceRange{location, text.size()}, text, fixedTime};
    }

    // Version and document can be set to values that do not belong to this book's file, since the
    // envelope is encoded here and not by a save.
    void writeEnvelope(const QList<ReaderHighlight>& highlights, qint64 version = 1,
                       const QUuid& documentID = book) const
    {
        writeFile(encodeJson(ReaderHighlightEnvelope{version, documentID, highlights}));
    }

    // Members are built in this order, and the store's constructor arguments use the first two.
    // Moving the store above them would hand it a path and operations that do not exist yet.
    QTemporaryDir m_data;
    FailingFileOperations m_operations;
    ReaderHighlightStore m_store;
};

TEST_F(HighlightStore, StartsEmptyAndTheFirstAddCreatesFolderAndFile)
{
    // A book without a file is an empty list, not an error, and merely loading must not create the
    // folder. Removing everything when nothing is stored also succeeds.
    const auto empty = m_store.load(book);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(m_store.removeAll(book));

    const SourcePage page = pageOf(QStringLiteral("The lamp was lit at dusk."));
    // Ranges are a start and a length: 4 and 4 cover "lamp", and 20 and 4 further down cover
    // "dusk".
    const auto added = m_store.add(book, page, SourceRange{4, 4});
    ASSERT_TRUE(added) << added.error().message().toStdString();
    ASSERT_EQ(added->size(), 1);
    EXPECT_EQ(added->front().sourceText, QStringLiteral("lamp"));
    EXPECT_EQ(added->front().createdAt, fixedTime);
    // The new folder must not be readable by other users.
    EXPECT_EQ(QFileInfo(folder()).permissions() & QFileDevice::ReadOther, 0);
    EXPECT_EQ(*m_store.load(book), *added);
    // The book's id is stored in upper case, whereas QUuid prints lower case, hence the
    // conversion.
    EXPECT_TRUE(contents().contains(book.toString(QUuid::WithoutBraces).toUpper().toLatin1()));

    // The same page, range and text again: the list unchanged and no write (the file is the same inode).
    const ino_t before = inodeOf(file());
    EXPECT_EQ(*m_store.add(book, page, SourceRange{4, 4}), *added);
    EXPECT_EQ(inodeOf(file()), before);

    const auto second = m_store.add(book, page, SourceRange{20, 4});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 2);
    // Removing ids that name nothing writes nothing; removing one rewrites the rest.
    const ino_t written = inodeOf(file());
    EXPECT_EQ(m_store.remove({QUuid::createUuid()}, book)->size(), 2);
    EXPECT_EQ(inodeOf(file()), written);
    const auto left = m_store.remove({second->front().id}, book);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1);
    EXPECT_EQ(left->front().sourceText, QStringLiteral("dusk"));

    // Removing all highlights deletes the file rather than leaving an empty list in it.
    EXPECT_TRUE(m_store.removeAll(book));
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(HighlightStore, RefusesSelectionsThatDoNotMatchThePage)
{
    // Offsets count UTF-16 units: the emoji fills 2 and 3, the run of blanks 8 to 11, and the x's
    // start at 18. The text is long enough that a range of 32769 units from 20 still lies inside
    // it, so that row is refused for its length alone.
    const QString text = QStringLiteral("A \U0001F600 and  \n words ") + QString(32800, QLatin1Char('x'));
    const SourcePage page = pageOf(text, 3);
    const std::pair<SourcePage, SourceRange> refused[] = {
        {page, {5, 0}},
        {page, {20, 32769}},
        {page, {text.size() - 2, 3}},
        {page, {8, 4}}, // spaces and a line break only
        {page, {3, 2}}, // starts inside the surrogate pair
        {page, {0, 3}}, // ends inside it
        {pageOf(text, 3, QUuid::createUuid()), {0, 1}},
        {pageOf(text, -1), {0, 1}},
    };
    for (const auto& [selectionPage, range] : refused) {
        const auto added = m_store.add(book, selectionPage, range);
        ASSERT_FALSE(added) << range.location << "+" << range.length;
        EXPECT_EQ(added.error().kind, Kind::invalidSelection);
    }
    // The refusals come before any storage is touched, so not even the folder exists.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    // Taking both halves of the surrogate pair is accepted, and so is a selection of exactly 32768
    // units, one less than the refused row.
    const auto emoji = m_store.add(book, page, SourceRange{2, 2});
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->front().sourceText, QStringLiteral("\U0001F600"));
    EXPECT_TRUE(m_store.add(book, page, SourceRange{20, 32768}));
}

TEST_F(HighlightStore, AtTheLimitOnlyDuplicatesAreAccepted)
{
    const SourcePage page = pageOf(QString(3000, QLatin1Char('x')));
    QList<ReaderHighlight> full;
    // Fills the file with 2000 one-letter highlights at offsets 0 to 1999. Offset 2500 is
    // therefore new and refused, while offset 7 repeats an existing range and text. The repeat
    // must be recognized before the limit is applied, or it would be refused too.
    for (int i = 0; i < 2000; ++i)
        full.append(highlight(i, QStringLiteral("x")));
    writeEnvelope(full);
    const QByteArray before = contents();
    const auto refused = m_store.add(book, page, SourceRange{2500, 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::limitReached);
    const auto duplicate = m_store.add(book, page, SourceRange{7, 1});
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->size(), 2000);
    EXPECT_EQ(contents(), before);
}

TEST_F(HighlightStore, UnsafeItemsAreRefusedByEveryOperationAndLeftInPlace)
{
    const SourcePage page = pageOf(QStringLiteral("Hello world"));
    // Every entry reports success as fileSystem. That value differs from the expected
    // unsafeStorage, so an operation that wrongly succeeds fails the check.
    const auto operations = std::vector<std::function<Kind()>>{
        [&] {
            auto r = m_store.load(book);
            return r ? Kind::fileSystem : r.error().kind;
        },
        [&] {
            auto r = m_store.add(book, page, {0, 5});
            return r ? Kind::fileSystem : r.error().kind;
        },
        [&] {
            auto r = m_store.remove({QUuid::createUuid()}, book);
            return r ? Kind::fileSystem : r.error().kind;
        },
        [&] {
            auto r = m_store.migrate(book, {page}, {page});
            return r ? Kind::fileSystem : r.error().kind;
        },
        [&] {
            auto r = m_store.removeAll(book);
            return r ? Kind::fileSystem : r.error().kind;
        },
    };
    const auto checkAll = [&](const char* what) {
        for (std::size_t i = 0; i < operations.size(); ++i)
            EXPECT_EQ(operations[i](), Kind::unsafeStorage) << what << " operation " << i;
    };

    // The content is valid, so the refusals that follow can only be due to the kind of item
    // standing at the file's path.
    writeEnvelope({highlight(0, QStringLiteral("Hello"))});
    const QString elsewhere = m_data.filePath(QStringLiteral("elsewhere.json"));
    ASSERT_TRUE(QFile::rename(file(), elsewhere));
    // On Unix this makes a symbolic link. It must still be a link after all five operations,
    // including the one that removes everything.
    ASSERT_TRUE(QFile::link(elsewhere, file()));
    checkAll("link");
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    ASSERT_TRUE(QFile::remove(file()));

    ASSERT_TRUE(QDir().mkpath(file()));
    checkAll("folder");
    EXPECT_TRUE(QFileInfo(file()).isDir());
    ASSERT_TRUE(QDir(file()).removeRecursively());

    // A second name for the same data looks like an ordinary file by type; only its link count of
    // two gives it away.
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(file()).constData()), 0);
    checkAll("hard link");
    EXPECT_TRUE(QFileInfo::exists(file()));
    ASSERT_TRUE(QFile::remove(file()));

    // Too large on disk, whatever it holds.
    writeFile(QByteArray(4194305, ' '));
    EXPECT_EQ(m_store.load(book).error().kind, Kind::unsafeStorage);
    ASSERT_TRUE(QFile::remove(file()));

    // The folder's own place holds a file or a link.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    {
        QFile placeholder(folder());
        ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(m_store.load(book).error().kind, Kind::unsafeStorage);
    EXPECT_EQ(m_store.add(book, page, {0, 5}).error().kind, Kind::unsafeStorage);
    ASSERT_TRUE(QFile::remove(folder()));
    const QString realFolder = m_data.filePath(QStringLiteral("Real"));
    ASSERT_TRUE(QDir().mkpath(realFolder));
    ASSERT_TRUE(QFile::link(realFolder, folder()));
    EXPECT_EQ(m_store.add(book, page, {0, 5}).error().kind, Kind::unsafeStorage);
    // The linked folder stays empty, which shows that the add did not write through the link.
    EXPECT_TRUE(QDir(realFolder).isEmpty());

    // The folder has to be a plain local file URL: one with a query is refused, and so is one with
    // another scheme.
    ReaderHighlightStore queried(QUrl(QStringLiteral("file:///tmp/Highlights?x=1")));
    EXPECT_EQ(queried.load(book).error().kind, Kind::unsafeStorage);
    ReaderHighlightStore remote(QUrl(QStringLiteral("https://example.com/Highlights")));
    EXPECT_EQ(remote.load(book).error().kind, Kind::unsafeStorage);
}

TEST_F(HighlightStore, DamagedContentIsRefusedAndNeverOverwritten)
{
    // The variants below start from a valid highlight and spoil one property each, so a row points
    // to a single rule. In the mismatch, for example, the text has 5 units and the range claims 4.
    const ReaderHighlight good = highlight(0, QStringLiteral("Hello"));
    ReaderHighlight otherBook = good;
    otherBook.documentID = QUuid::createUuid();
    ReaderHighlight mismatch = good;
    mismatch.sourceRange.length = 4;
    ReaderHighlight blank = highlight(0, QStringLiteral(" \n\t "));
    ReaderHighlight negativePage = good;
    negativePage.pageIndex = -1;
    QList<ReaderHighlight> tooMany;
    for (int i = 0; i < 2001; ++i)
        tooMany.append(highlight(i, QStringLiteral("x")));

    // A date object cannot hold 1e300 milliseconds, so the number is put into the JSON after
    // encoding. QJson containers hand out copies, which is why entry, array and envelope are each
    // written back.
    QJsonObject envelope = toJson(ReaderHighlightEnvelope{1, book, {good}}).toObject();
    QJsonArray entries = envelope.value(u"highlights").toArray();
    QJsonObject entry = entries.at(0).toObject();
    entry.insert(u"createdAt", 1e300);
    entries.replace(0, entry);
    envelope.insert(u"highlights", entries);
    const QByteArray farFuture = serializeJson(envelope);

    const std::pair<const char*, QByteArray> damaged[] = {
        {"version 2", encodeJson(ReaderHighlightEnvelope{2, book, {good}})},
        {"another book", encodeJson(ReaderHighlightEnvelope{1, QUuid::createUuid(), {good}})},
        {"2001 entries", encodeJson(ReaderHighlightEnvelope{1, book, tooMany})},
        {"repeated id", encodeJson(ReaderHighlightEnvelope{1, book, {good, good}})},
        {"entry of another book", encodeJson(ReaderHighlightEnvelope{1, book, {otherBook}})},
        {"length mismatch", encodeJson(ReaderHighlightEnvelope{1, book, {mismatch}})},
        {"blank text", encodeJson(ReaderHighlightEnvelope{1, book, {blank}})},
        {"negative page", encodeJson(ReaderHighlightEnvelope{1, book, {negativePage}})},
        {"createdAt 1e300", farFuture},
        {"not JSON", "{\"version\":1,"},
        {"negative range",
         R"({"version":1,"documentID":"7A0B8C9D-1E2F-4A3B-8C4D-5E6F7A8B9C0D","highlights":[{"id":"7A0B8C9D-1E2F-4A3B-8C4D-5E6F7A8B9C01","documentID":"7A0B8C9D-1E2F-4A3B-8C4D-5E6F7A8B9C0D","pageIndex":0,"sourceRange":{"location":-1,"length":1},"sourceText":"x","createdAt":1}]})"},
    };
    const SourcePage page = pageOf(QStringLiteral("Hello world"));
    for (const auto& [what, bytes] : damaged) {
        writeFile(bytes);
        EXPECT_EQ(m_store.load(book).error().kind, Kind::damagedStorage) << what;
        EXPECT_EQ(m_store.add(book, page, {6, 5}).error().kind, Kind::damagedStorage) << what;
        // Saving replaces the whole list, yet it is refused as well: the stored file has to be
        // readable before it may be overwritten.
        EXPECT_EQ(m_store.save({}, book).error().kind, Kind::damagedStorage) << what;
        EXPECT_EQ(contents(), bytes) << what;
    }
}

TEST_F(HighlightStore, MigrationFollowsWhitespaceOnlyChanges)
{
    const SourcePage oldPage = pageOf(QStringLiteral("  Hello world"));
    const SourcePage newPage = pageOf(QStringLiteral("Hello world"));
    const SourcePage otherOld = pageOf(QStringLiteral("Same text"), 1);
    // In the old page "Hello" starts at 2, after two spaces. The stale one claims "wurld" at 8,
    // where the page says "world", so it has no match to follow.
    ReaderHighlight hello = highlight(2, QStringLiteral("Hello"));
    ReaderHighlight stale = highlight(8, QStringLiteral("wurld"));
    ReaderHighlight unchangedPage = highlight(0, QStringLiteral("Same"), 1);
    writeEnvelope({hello, stale, unchangedPage});

    const ino_t before = inodeOf(file());
    // Old pages with a repeated index: nothing changes and nothing is written.
    EXPECT_TRUE(m_store.migrate(book, {oldPage, oldPage}, {newPage}));
    EXPECT_EQ(inodeOf(file()), before);

    ASSERT_TRUE(m_store.migrate(book, {oldPage, otherOld}, {newPage, otherOld}));
    const auto migrated = m_store.load(book);
    ASSERT_TRUE(migrated);
    ASSERT_EQ(migrated->size(), 3);
    // Only the range moves, from 2 to 0; id and creation time survive. The stale highlight is kept
    // as it was instead of being dropped.
    EXPECT_EQ(migrated->at(0).id, hello.id);
    EXPECT_EQ(migrated->at(0).createdAt, hello.createdAt);
    EXPECT_EQ(migrated->at(0).sourceRange, (SourceRange{0, 5}));
    EXPECT_EQ(migrated->at(0).sourceText, QStringLiteral("Hello"));
    EXPECT_EQ(migrated->at(1), stale);
    EXPECT_EQ(migrated->at(2), unchangedPage);

    // Already migrated: nothing to write.
    const ino_t after = inodeOf(file());
    EXPECT_TRUE(m_store.migrate(book, {newPage}, {newPage}));
    EXPECT_EQ(inodeOf(file()), after);
}

TEST_F(HighlightStore, FailedWritesLeaveThePreviousFile)
{
    const SourcePage page = pageOf(QStringLiteral("Hello world"));
    ASSERT_TRUE(m_store.add(book, page, {0, 5}));
    const QByteArray before = contents();

    // 130 texts of 32768 units come to 4259840 bytes before any JSON around them, which is over 4
    // MiB. The count is far below 2000 and each text has a permitted length, so the file size
    // alone causes the refusal.
    QList<ReaderHighlight> huge;
    for (int i = 0; i < 130; ++i)
        huge.append(highlight(i, QString(32768, QLatin1Char('a'))));
    EXPECT_EQ(m_store.save(huge, book).error().kind, Kind::limitReached);
    EXPECT_EQ(contents(), before);

    for (auto step : {FailingFileOperations::Step::write, FailingFileOperations::Step::sync,
                      FailingFileOperations::Step::rename, FailingFileOperations::Step::changeMode}) {
        m_operations.failing = step;
        // "world" is not stored yet, so the add really has to write. A duplicate would return
        // early and never reach the failing step.
        const auto added = m_store.add(book, page, {6, 5});
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().kind, Kind::fileSystem);
        EXPECT_EQ(added.error().fileError.systemError, EIO);
        EXPECT_FALSE(added.error().message().isEmpty());
        EXPECT_EQ(contents(), before);
        // One entry means the highlight file alone: no temporary file may stay behind, hidden ones
        // included.
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    m_operations.failing = FailingFileOperations::Step::makeFolder;
    // With the folder gone the next add has to create it, which is the step that now fails.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_EQ(m_store.add(book, page, {6, 5}).error().kind, Kind::fileSystem);
    EXPECT_FALSE(QFileInfo::exists(folder()));

    // The same call works once the fault is lifted, so earlier failures leave nothing in the store
    // that blocks later saves.
    m_operations.failing = FailingFileOperations::Step::none;
    EXPECT_TRUE(m_store.add(book, page, {6, 5}));
}

TEST(HighlightMessages, EachErrorHasItsSentence)
{
    EXPECT_EQ(ReaderHighlightError::of(Kind::unsafeStorage).message(),
              QStringLiteral("Saved highlights could not be opened safely. Your book and existing highlight file have "
                             "not been changed."));
    // Damaged and unsafe storage share one sentence, so a change to either wording has to be made
    // for both.
    EXPECT_EQ(ReaderHighlightError::of(Kind::damagedStorage).message(),
              ReaderHighlightError::of(Kind::unsafeStorage).message());
    EXPECT_EQ(ReaderHighlightError::of(Kind::invalidSelection).message(),
              QStringLiteral("This selection could not be matched to the original text. Try selecting it again."));
    EXPECT_EQ(ReaderHighlightError::of(Kind::limitReached).message(),
              QStringLiteral("This book has reached its highlight storage limit. Remove a highlight or select a "
                             "shorter passage."));
}

} // namespace
} // namespace lumavoce
