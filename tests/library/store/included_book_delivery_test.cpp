/*
 * Runs the delivery of the included books through a real store: the catalog is compared with the
 * library, missing books are copied and saved, and the outcome is kept in two preferences. One
 * lists the ids delivered so far, the other says that the delivery is complete. A start-up run
 * skips listed ids, so a deleted book stays away, while a run with skipDelivered false brings back
 * whatever is missing. A delivery only begins its work from the event loop, so a test has to wait
 * for idle before it looks at the result.
 */
#include "foundation/digest.h"
#include "foundation/localized_text.h"
#include "import_store_fixture.h"
#include "library/catalog/included_book_deliveries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce {
namespace {

using testing::ImportStore;
namespace Catalog = IncludedBookCatalog;

// Shown when no book could be tried at all; the one below is for a run in which a single book
// failed. They differ only in "You can", so the tests compare whole sentences.
const QString startFailure = QStringLiteral("The included books could not be added. Try again from Settings.");
const QString bookFailure = QStringLiteral("The included books could not be added. You can try again from Settings.");

// A real store on a temporary data folder with in-memory preferences and a resources folder
// holding a complete catalog: the two English books are small EPUBs, the other languages'
// files are never read.
class IncludedBookDelivery : public ImportStore {
protected:
    // The files and the catalog are written before the source is set and the store is opened
    // again, so the store under test finds them complete.
    void SetUp() override
    {
        ImportStore::SetUp();
        ASSERT_TRUE(QDir().mkpath(booksFolder()));
        for (QStringView code : supportedAppLanguageCodes) {
            for (int i = 0; i < 2; ++i) {
                const QString filename = code.toString() + QStringLiteral("-%1.epub").arg(i);
                // The other languages get the four-byte ZIP signature and their own name, which
                // gives each file a size and a digest of its own for the catalog.
                const QByteArray bytes = code == u"en"
                    ? testing::simpleEPUB("<p>Starter book " + QByteArray::number(i) + " by the river.</p>")
                    : QByteArray("PK\x03\x04 ") + filename.toUtf8();
                writeBook(filename, bytes);
                const QUuid id = QUuid::createUuid();
                if (code == u"en")
                    m_english.append({id, QStringLiteral("Starter %1").arg(i), filename});
                // Size and digest come from the bytes just written. A test that changes a file
                // afterwards, without writing the catalog again, makes the two disagree.
                m_books.append(QJsonObject{
                    {"id", id.toString(QUuid::WithoutBraces).toUpper()},
                    {"title", QStringLiteral("Starter %1").arg(i)},
                    {"author", "Tarnel"},
                    {"filename", filename},
                    {"byteCount", bytes.size()},
                    {"sha256", hexDigest(sha256(bytes))},
                    {"deliveryVersion", 3},
                    {"language", code.toString()},
                    {"resourceDirectory", "TarnelBooks"},
                });
            }
        }
        writeCatalog();
        m_record->includedBooks = IncludedBookSource{m_base + QStringLiteral("/resources"), QStringLiteral("en"), {}};
        reopen(m_preferences);
    }

    // The old store is closed before another opens on the same data folder. Null is allowed and
    // gives a store without preferences.
    void reopen(std::shared_ptr<PreferenceStore> preferences)
    {
        m_store.reset();
        AppStoreOptions options;
        options.preferenceDefaults = std::move(preferences);
        m_store = openStore(std::move(options));
        ASSERT_TRUE(m_store);
    }

    QString booksFolder() const { return m_base + QStringLiteral("/resources/TarnelBooks"); }
    // Truncates, so a second write under the same name replaces the whole file. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void writeBook(const QString& filename, const QByteArray& bytes) const
    {
        QFile file(booksFolder() + u'/' + filename);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeCatalog() const
    {
        QFile file(booksFolder() + QStringLiteral("/catalog.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"books", m_books}}).toJson());
    }

    // Runs one delivery to its end.
    void deliver(bool skipDelivered)
    {
        store().imports().deliverIncludedBooks(skipDelivered);
        ASSERT_TRUE(waitIdle());
    }

    // Null when the library has no such book, which the tests use to prove that one is absent.
    DocumentRecord* record(const QUuid& id) const
    {
        for (DocumentRecord* record : m_store->documents())
            if (record->id() == id)
                return record;
        return nullptr;
    }
    // The starter files copied so far, in order.
    QStringList copies() const { return m_record->importSteps.filter(QStringLiteral("copyIncludedBook")); }
    // Reads the fixture's own preferences, and gives an empty list when the key was never written
    // or has been removed.
    QStringList deliveredIDs() const
    {
        return m_preferences->stringList(Catalog::deliveredIDsKey).value_or(QStringList());
    }
    // Sorted, because the preference is compared as a list and the random ids may fall either way
    // round: the stored list has to be in text order, not in catalog order.
    QStringList englishIDs() const
    {
        QStringList ids{Catalog::deliveredIDText(m_english[0].id), Catalog::deliveredIDText(m_english[1].id)};
        ids.sort();
        return ids;
    }
    bool installed() const { return m_preferences->boolean(Catalog::installedKey).value_or(false); }

    struct Book {
        QUuid id;
        QString title;
        QString filename;
    };
    // In catalog order: index 0 is en-0.epub and index 1 is en-1.epub.
    QList<Book> m_english;
    QJsonArray m_books;
    // Shared with the store, so it survives a reopen and can be changed between two runs.
    std::shared_ptr<InMemoryPreferenceStore> m_preferences = std::make_shared<InMemoryPreferenceStore>();
};

TEST_F(IncludedBookDelivery, DeliversBothBooksAsLibraryRecordsAndFinishes)
{
    deliver(true);

    EXPECT_EQ(copies().size(), 2);
    EXPECT_FALSE(store().message());
    for (const Book& book : std::as_const(m_english)) {
        const DocumentRecord* delivered = record(book.id);
        ASSERT_NE(delivered, nullptr) << book.title.toStdString();
        EXPECT_EQ(delivered->displayName(), book.title);
        EXPECT_EQ(delivered->author(), QStringLiteral("Tarnel"));
        // The managed copy is named by the id in lower case, although the catalog spells it in
        // upper case.
        EXPECT_EQ(delivered->filePath(), book.id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".epub"));
        EXPECT_TRUE(hasManagedCopy(book.id));
        EXPECT_TRUE(hasStoredRecord(book.id));
        // No plan yet: it is made when the book is first opened.
        EXPECT_FALSE(hasPlanFile(book.id));
    }
    EXPECT_EQ(deliveredIDs(), englishIDs());
    EXPECT_TRUE(installed());
    EXPECT_FALSE(store().isImporting());
}

TEST_F(IncludedBookDelivery, BooksAlreadyInTheLibraryAreRecordedWithoutCopying)
{
    deliver(true);
    // With both keys gone, only the records in the library can tell that the books are there. The
    // run has to find them by id and write both keys again.
    m_preferences->remove(Catalog::deliveredIDsKey);
    m_preferences->remove(Catalog::installedKey);
    // Drops the steps of the first run, so that copies() counts the second one alone.
    m_record->importSteps.clear();

    deliver(false);

    EXPECT_TRUE(copies().isEmpty());
    EXPECT_FALSE(store().message());
    EXPECT_EQ(deliveredIDs(), englishIDs());
    EXPECT_TRUE(installed());
}

TEST_F(IncludedBookDelivery, RestoreBringsBackADeletedBookStartUpDoesNot)
{
    deliver(true);
    // Removing the book leaves its id in the delivered list. That is how start-up tells a deleted
    // book from one that never came.
    store().removeDocument(record(m_english[0].id));
    ASSERT_EQ(record(m_english[0].id), nullptr);
    // With this key set, the start-up call would return at once and the skipping of delivered ids
    // would not be tested.
    m_preferences->remove(Catalog::installedKey);
    m_record->importSteps.clear();

    // Start-up skips what was delivered before.
    store().imports().deliverIncludedBooksIfNeeded();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_EQ(record(m_english[0].id), nullptr);

    // "Restore" copies only the missing one.
    deliver(false);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("copyIncludedBook en-0.epub")});
    EXPECT_NE(record(m_english[0].id), nullptr);
    EXPECT_NE(record(m_english[1].id), nullptr);
    EXPECT_FALSE(store().message());
}

TEST_F(IncludedBookDelivery, NothingStartsWhileImportingOrOnceInstalled)
{
    store().setIsImporting(true);
    // Passes false to show that even a restore is turned down while an import runs, without a
    // message.
    store().imports().deliverIncludedBooks(false);
    EXPECT_FALSE(store().operation().isValid());
    EXPECT_FALSE(store().message());
    store().setIsImporting(false);

    m_preferences->setValue(Catalog::installedKey, true);
    store().imports().deliverIncludedBooksIfNeeded();
    EXPECT_FALSE(store().operation().isValid());
    EXPECT_FALSE(store().isImporting());

    // Without preferences there is nothing to say it is done: a delivery starts.
    reopen(nullptr);
    store().imports().deliverIncludedBooksIfNeeded();
    EXPECT_TRUE(store().operation().isValid());
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(record(m_english[0].id), nullptr);
}

TEST_F(IncludedBookDelivery, UnusableCatalogShowsTheStartFailure)
{
    // Removed while the store is open, so the failure comes from the delivery itself and not from
    // opening. The book files are still there, but nothing is copied without a catalog.
    ASSERT_TRUE(QFile::remove(booksFolder() + QStringLiteral("/catalog.json")));

    deliver(true);

    EXPECT_EQ(store().message(), startFailure);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_FALSE(installed());
}

TEST_F(IncludedBookDelivery, SupersededBeforeComparingShowsTheStartFailure)
{
    // Called directly, because deliver() would wait for the end and leave no moment to raise the
    // generation in between.
    store().imports().deliverIncludedBooks(true);
    // The task begins from the event loop: a reset before that supersedes it.
    store().imports().bookkeeping().raiseGeneration();
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(store().message(), startFailure);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_FALSE(installed());
}

TEST_F(IncludedBookDelivery, ABookFailingItsDigestCostsThatBookOnly)
{
    const QString goodPath = booksFolder() + u'/' + m_english[0].filename;
    QFile good(goodPath);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray original = good.readAll();
    good.close();
    QByteArray altered = original;
    // XOR with a value other than zero changes the byte whatever it was, and the length stays the
    // same. The byte count in the catalog still matches, so only the digest can turn the file
    // down.
    altered[altered.size() - 1] = char(altered.back() ^ 0x5a);
    writeBook(m_english[0].filename, altered);

    deliver(true);

    EXPECT_EQ(record(m_english[0].id), nullptr);
    EXPECT_FALSE(hasManagedCopy(m_english[0].id));
    EXPECT_NE(record(m_english[1].id), nullptr);
    EXPECT_EQ(store().message(), localizedAppString(bookFailure));
    // The good book is noted although the run failed, and the installed flag stays unset. Together
    // they make the next start try the first book only.
    EXPECT_EQ(deliveredIDs(), QStringList{Catalog::deliveredIDText(m_english[1].id)});
    EXPECT_FALSE(installed());

    // The next launch tries the first book again and leaves the second alone.
    writeBook(m_english[0].filename, original);
    store().setMessage(std::nullopt);
    m_record->importSteps.clear();
    store().imports().deliverIncludedBooksIfNeeded();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(copies(), QStringList{QStringLiteral("copyIncludedBook en-0.epub")});
    EXPECT_NE(record(m_english[0].id), nullptr);
    EXPECT_FALSE(store().message());
    EXPECT_TRUE(installed());
}

// A failing step after the copy: the unsaved copy is discarded and the other book still comes.
TEST_F(IncludedBookDelivery, AFailedSaveOrCopyDiscardsTheCopyAndGoesOn)
{
    for (const QString& step : {QStringLiteral("save"), QStringLiteral("copyIncludedBook")}) {
        SCOPED_TRACE(step.toStdString());
        m_preferences->remove(Catalog::installedKey);
        store().setMessage(std::nullopt);
        int calls = 0;
        // Fails the first call of the chosen step and no other. For "save", the first book's copy
        // passes, its save is call 1 and fails, and the next step of another name lifts the
        // failure; the second book's save is call 2 and passes. The hook holds step and calls by
        // reference, so it has to be cleared before the pass ends.
        m_record->beforeImportStep = [&](const QString& name) {
            if (name == step && ++calls == 1)
                m_record->failImportSteps.insert(step);
            else
                m_record->failImportSteps.remove(step);
        };

        // Passes false because the second book is already on the delivered list when the second
        // pass begins; true would skip it.
        deliver(false);

        EXPECT_EQ(record(m_english[0].id), nullptr);
        EXPECT_FALSE(hasManagedCopy(m_english[0].id));
        EXPECT_FALSE(hasStoredRecord(m_english[0].id));
        EXPECT_NE(record(m_english[1].id), nullptr);
        EXPECT_EQ(store().message(), localizedAppString(bookFailure));
        EXPECT_FALSE(installed());

        // Back to an empty library for the next step.
        m_record->beforeImportStep = {};
        m_record->failImportSteps.clear();
        store().removeDocument(record(m_english[1].id));
        ASSERT_TRUE(store().documents().isEmpty());
    }
}

TEST_F(IncludedBookDelivery, CancellingMidRunShowsNothingAndKeepsNoUnsavedCopy)
{
    // Cancels from inside the run, as the first copy is about to be made and before any book is
    // saved. Unlike a raised generation, this ends without a message.
    m_record->beforeImportStep = [&](const QString& name) {
        if (name == QLatin1String("copyIncludedBook"))
            store().operation().cancel();
    };

    deliver(true);

    EXPECT_FALSE(store().message());
    EXPECT_FALSE(installed());
    EXPECT_TRUE(store().documents().isEmpty());
    EXPECT_FALSE(hasManagedCopy(m_english[0].id));
    EXPECT_FALSE(hasManagedCopy(m_english[1].id));
    EXPECT_TRUE(deliveredIDs().isEmpty());
}

TEST_F(IncludedBookDelivery, OnlyThePinnedSampleLeavesTheLibrary)
{
    const QByteArray sample = pdfBytes(QStringLiteral("Sample"));
    store().imports().importFiles({picked(QStringLiteral("Lumavoce Sample.pdf"), sample),
                                   picked(QStringLiteral("Lumavoce Sample.epub"), epubBytes())});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 2);
    QUuid pdfID, epubID;
    // The conditional yields the variable itself, so each id is stored in pdfID or epubID
    // according to the file's ending.
    for (const DocumentRecord* record : store().documents())
        (record->filePath().endsWith(QLatin1String(".pdf")) ? pdfID : epubID) = record->id();
    // The PDF matches its pin; the EPUB has the pinned size but other content.
    LegacySamplePins pins;
    pins.pdf = LegacySamplePin{sample.size(), hexDigest(sha256(sample))};
    // The size is the real one, so nothing but the digest keeps the EPUB in the library. A check
    // by size alone would delete a reader's own book.
    pins.epub = LegacySamplePin{epubBytes().size(), QString(64, u'0')};
    // Set on the open store without a reopen, so the pins have to be looked up when the delivery
    // runs.
    m_record->includedBooks->legacySamplePins = pins;

    deliver(true);

    EXPECT_EQ(record(pdfID), nullptr);
    EXPECT_FALSE(hasManagedCopy(pdfID));
    EXPECT_NE(record(epubID), nullptr);
    EXPECT_NE(record(m_english[0].id), nullptr);
    EXPECT_FALSE(store().message());
    EXPECT_TRUE(installed());
}

} // namespace
} // namespace lumavoce
