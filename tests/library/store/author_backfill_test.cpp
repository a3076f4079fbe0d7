/*
 * Runs the search for missing authors over books that were really imported, and checks which
 * records it fills. Most tests import files, clear the authors in memory and on disk, start the
 * task and let the event loop run it. Results are then read twice: from the live records and
 * through a second context that sees what was saved. Changes made between starting the task and
 * waiting for it take effect before its first run, which the later tests depend on.
 */
#include "import_store_fixture.h"

namespace lumavoce {
namespace {

using testing::epubItem;
using testing::epubPackage;
using testing::ImportStore;
using testing::xhtmlDocument;

class AuthorBackfill : public ImportStore {
protected:
    // Imports the files, then forgets every author, in memory and on disk.
    void importWithoutAuthors(const QList<QUrl>& urls)
    {
        store().imports().importFiles(urls);
        ASSERT_TRUE(waitIdle());
        // A file that failed to import would leave its test with too few records, so the count is
        // checked first.
        ASSERT_EQ(store().documents().size(), urls.size());
        for (DocumentRecord* record : store().documents())
            record->setAuthor(std::nullopt);
        // Without this save the authors set by the import would remain on disk, and storedAuthor
        // could find them without any backfill.
        ASSERT_TRUE(store().context().save().hasValue());
    }

    DocumentRecord* recordNamed(const QString& name) const
    {
        for (DocumentRecord* record : m_store->documents())
            if (record->displayName() == name)
                return record;
        return nullptr;
    }

    // Opens its own context on the data root, so unsaved changes in the running store stay
    // invisible. A missing record and a record without an author both give nullopt.
    std::optional<QString> storedAuthor(const QUuid& id) const
    {
        auto context = ModelContext::open(dataRoot());
        EXPECT_TRUE(context.hasValue());
        auto records = (*context)->fetchAll();
        for (const DocumentRecord* record : *records)
            if (record->id() == id)
                return record->author();
        return std::nullopt;
    }

    bool waitBackfill()
    {
        return testing::spinUntil([&] { return store().imports().authorBackfill().isFinished(); });
    }

    // Names two creators, which the backfill is expected to join as "Ann Lee, Bo Chen".
    static QByteArray twoCreatorEPUB()
    {
        testing::EPUBTestBook book;
        book.add("OEBPS/content.opf",
                 epubPackage(epubItem("c1", "c1.xhtml"), "<itemref idref=\"c1\"/>",
                             "<dc:title>Tarnel</dc:title><dc:language>en</dc:language>"
                             "<dc:creator>Ann Lee</dc:creator><dc:creator>Bo Chen</dc:creator>"));
        book.add("OEBPS/c1.xhtml", xhtmlDocument("<p>The river ran quietly past the old mill.</p>"));
        return book.build();
    }
};

TEST_F(AuthorBackfill, AuthoredLibraryStartsNoTask)
{
    store().imports().importFiles({pickedPDF(QStringLiteral("Known.pdf"), QStringLiteral("Ada Lovelace"))});
    ASSERT_TRUE(waitIdle());
    store().imports().startAuthorBackfill();
    // With no author missing there is nothing to look up, and the handle stays invalid because no
    // task was started.
    EXPECT_FALSE(store().imports().authorBackfill().isValid());
}

TEST_F(AuthorBackfill, FillsPDFAndEPUBAuthorsSkipsBrokenCopiesAndSaves)
{
    importWithoutAuthors({pickedPDF(QStringLiteral("Paper.pdf"), QStringLiteral("Ada Lovelace")),
                          picked(QStringLiteral("Tale.epub"), twoCreatorEPUB()),
                          pickedPDF(QStringLiteral("Gone.pdf"), QStringLiteral("Nobody"))});
    DocumentRecord* gone = recordNamed(QStringLiteral("Gone"));
    ASSERT_TRUE(gone);
    // Deletes the managed copy but keeps the record, so the lookup for this book fails while the
    // other two must still be filled.
    ASSERT_TRUE(QFile::remove(store().managedFileURL(*gone).localURL.toLocalFile()));

    store().imports().startAuthorBackfill();
    ASSERT_TRUE(waitBackfill());

    const DocumentRecord* paper = recordNamed(QStringLiteral("Paper"));
    const DocumentRecord* tale = recordNamed(QStringLiteral("Tale"));
    ASSERT_TRUE(paper && tale);
    EXPECT_EQ(paper->author(), std::optional<QString>(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(tale->author(), std::optional<QString>(QStringLiteral("Ann Lee, Bo Chen")));
    EXPECT_FALSE(gone->author());
    EXPECT_EQ(storedAuthor(paper->id()), paper->author());
    EXPECT_EQ(storedAuthor(tale->id()), tale->author());
    // The backfill has to save by itself; the test does not call save after starting it.
    EXPECT_FALSE(store().context().hasChanges());
}

TEST_F(AuthorBackfill, RecordsAuthoredOrRemovedMeanwhileAreLeftAlone)
{
    importWithoutAuthors({pickedPDF(QStringLiteral("Mine.pdf"), QStringLiteral("From the file")),
                          pickedPDF(QStringLiteral("Dropped.pdf"), QStringLiteral("From the file"))});
    DocumentRecord* mine = recordNamed(QStringLiteral("Mine"));
    // Keeps the id instead of the pointer, to recognise the record once it has left the list.
    const QUuid dropped = recordNamed(QStringLiteral("Dropped"))->id();

    store().imports().startAuthorBackfill();
    // Before the task first runs: one record gets an author elsewhere, the other leaves the list.
    mine->setAuthor(QStringLiteral("Set by hand"));
    QList<DocumentRecord*> remaining = store().documents();
    remaining.removeIf([&](const DocumentRecord* record) { return record->id() == dropped; });
    // Takes the record out of the store's list without deleting it from the library on disk.
    store().setDocuments(remaining);
    ASSERT_TRUE(waitBackfill());

    EXPECT_EQ(mine->author(), std::optional<QString>(QStringLiteral("Set by hand")));
    EXPECT_FALSE(storedAuthor(dropped));
}

TEST_F(AuthorBackfill, CancelledOrReleasedStoreWritesNothing)
{
    importWithoutAuthors({pickedPDF(QStringLiteral("Quiet.pdf"), QStringLiteral("Ada Lovelace"))});
    // The id is copied now because the record goes away with the store that is released below.
    const QUuid id = store().documents().first()->id();

    store().imports().startAuthorBackfill();
    store().imports().authorBackfill().cancel();
    // Long enough for the lookup to have ended, had it gone on.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(200));
    // The wait before this uses a condition that is never true, so the event loop runs for its
    // full 200 milliseconds.
    EXPECT_FALSE(store().documents().first()->author());

    // Released before the task first runs.
    store().imports().startAuthorBackfill();
    // Destroys the store while its task is still pending. The task must not touch the store
    // afterwards, and the reopened library shows that it wrote no author.
    m_store.reset();
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(200));
    m_store = openStore();
    ASSERT_TRUE(m_store);
    EXPECT_FALSE(storedAuthor(id));
}

} // namespace
} // namespace lumavoce
