#include "views/library/library_screen_state.h"

#include "support/views/fake_library_store.h"
#include "views/library/library_texts.h"

#include <QTest>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::FakeLibraryStore;

QList<QUuid> idsOf(const QList<DocumentRecord*>& records)
{
    QList<QUuid> ids;
    for (DocumentRecord* record : records)
        ids.append(record->id());
    return ids;
}

class LibraryStateTest : public ::testing::Test {
protected:
    LibraryStateTest()
        : a(store.addBook("Alpha", "alpha.pdf"))
        , b(store.addBook("Bravo", "bravo.EPUB", 1000, std::nullopt, true))
        , c(store.addBook("Charlie", "charlie.pdf", 1000, std::nullopt, true))
        , state(store)
    {
    }

    FakeLibraryStore store;
    DocumentRecord& a;
    DocumentRecord& b;
    DocumentRecord& c;
    LibraryScreenState state;
};

TEST_F(LibraryStateTest, CategoriesAndSearchFilterTheShelf)
{
    // "Recently added": newest first.
    EXPECT_EQ(idsOf(state.visibleDocuments()), (QList<QUuid>{c.id(), b.id(), a.id()}));
    state.showCategory(DesktopLibraryCategory::epubs);
    EXPECT_EQ(idsOf(state.visibleDocuments()), QList<QUuid>{b.id()}); // ".EPUB" is an EPUB
    state.showCategory(DesktopLibraryCategory::pdfs);
    EXPECT_EQ(idsOf(state.visibleDocuments()), (QList<QUuid>{c.id(), a.id()}));
    state.showCategory(DesktopLibraryCategory::finished);
    EXPECT_EQ(idsOf(state.visibleDocuments()), (QList<QUuid>{c.id(), b.id()})); // both formats
    state.setQuery("char");
    EXPECT_EQ(idsOf(state.visibleDocuments()), QList<QUuid>{c.id()});
    state.setQuery("");
    EXPECT_EQ(state.visibleDocuments().size(), 2);
}

TEST_F(LibraryStateTest, NowListeningAndThePlaybackBarFollowThePlan)
{
    EXPECT_FALSE(state.showsNowListening());
    EXPECT_FALSE(state.showsPlaybackBar());
    store.setPlan(a.id());
    EXPECT_FALSE(state.showsNowListening()); // a plan but no active book
    EXPECT_TRUE(state.showsPlaybackBar());
    store.setActiveDocument(&a);
    EXPECT_TRUE(state.showsNowListening());

    state.setSidebarSelection(DesktopLibraryDestination::currentBook());
    EXPECT_EQ(state.selection(), a.id());
    EXPECT_TRUE(store.showsReader());
    EXPECT_TRUE(state.showsReaderFace());
    EXPECT_TRUE(store.prepared.isEmpty()); // the loaded book is not prepared again
}

TEST_F(LibraryStateTest, ClickingLoadedBookShowsReaderAndAnotherBookIsPreparedOnce)
{
    store.setActiveDocument(&a);
    store.setPlan(a.id());
    state.cardClicked(a);
    EXPECT_TRUE(store.showsReader());
    EXPECT_TRUE(store.prepared.isEmpty());
    EXPECT_EQ(state.sidebarSelection(), DesktopLibraryDestination::currentBook());

    state.showCategory(DesktopLibraryCategory::all);
    EXPECT_FALSE(store.showsReader());
    state.cardClicked(b);
    EXPECT_EQ(store.prepared, QList<QUuid>{b.id()});
    // The sidebar follows only once the store's active book is the selected one.
    EXPECT_EQ(state.sidebarSelection(), DesktopLibraryDestination::of(DesktopLibraryCategory::all));
    store.setActiveDocument(&b);
    EXPECT_EQ(state.sidebarSelection(), DesktopLibraryDestination::currentBook());
}

TEST_F(LibraryStateTest, SearchCommandReturnsToTheShelfAndFocusesTheSearch)
{
    store.setActiveDocument(&a);
    store.setPlan(a.id());
    state.showCategory(DesktopLibraryCategory::pdfs);
    state.cardClicked(a);
    ASSERT_TRUE(state.showsReaderFace());
    int focusRequests = 0;
    QObject::connect(&state, &LibraryScreenState::searchFocusRequested, [&] { ++focusRequests; });
    state.handleCommand(LibraryScreenState::searchLibraryCommand);
    EXPECT_FALSE(state.showsReaderFace());
    EXPECT_FALSE(state.selection());
    EXPECT_EQ(state.category(), DesktopLibraryCategory::pdfs);
    EXPECT_EQ(focusRequests, 1);
    state.handleCommand(LibraryScreenState::showReadingChecksCommand);
    EXPECT_TRUE(state.showsReadingChecks());
}

TEST_F(LibraryStateTest, QueryCategoryOrSortChangesClearTheDrag)
{
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"query", [&] { state.setQuery("a"); }},
        {"category", [&] { state.showCategory(DesktopLibraryCategory::pdfs); }},
        {"sort", [&] { store.setLibrarySortOrder(LibrarySortOrder::title); }},
        {"import start", [&] { store.setImporting(true); }},
    };
    for (const auto& [name, change] : changes) {
        state.setQuery("");
        state.showCategory(DesktopLibraryCategory::all);
        store.setImporting(false);
        state.startDrag(a.id());
        LibraryDropDescription drop{true, true, std::nullopt};
        state.dropDelegate(b.id()).dropEntered(drop);
        ASSERT_EQ(state.dropTargetID(), b.id()) << name;
        change();
        EXPECT_FALSE(state.dragSession()) << name;
        EXPECT_FALSE(state.dropTargetID()) << name;
    }
}

TEST(LibraryListenTest, ListenDuringAnImportWaitsForItsEnd)
{
    using Meanwhile =
        std::function<void(LibraryScreenState&, FakeLibraryStore&, DocumentRecord & book, DocumentRecord & other)>;
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool listens;
    };
    const std::vector<Case> cases = {
        {"nothing else", [](auto&, auto&, auto&, auto&) {}, true},
        {"selection moved", [](auto& screen, auto&, auto&, auto& other) { screen.setSelection(other.id()); }, false},
        {"record left", [](auto&, auto& store, auto& book, auto&) { store.removeDocument(book); }, false},
        {"message shown", [](auto&, auto& store, auto&, auto&) { store.setMessage(QStringLiteral("Something")); },
         false},
        {"returned to the shelf",
         [](auto& screen, auto&, auto&, auto&) { screen.showCategory(DesktopLibraryCategory::all); }, false},
    };
    for (const Case& testCase : cases) {
        FakeLibraryStore store;
        DocumentRecord& book = store.addBook("Book", "book.pdf");
        DocumentRecord& other = store.addBook("Other", "other.pdf");
        LibraryScreenState screen(store);
        store.setImporting(true);
        screen.cardDoubleClicked(book); // cards do nothing while importing
        EXPECT_FALSE(screen.selection()) << testCase.name;
        screen.listen(book); // the context menu's "Play" still asks
        EXPECT_EQ(screen.selection(), book.id()) << testCase.name;
        EXPECT_EQ(screen.pendingListenID(), book.id()) << testCase.name;
        EXPECT_TRUE(store.listened.isEmpty()) << testCase.name;
        testCase.meanwhile(screen, store, book, other);
        store.setImporting(false);
        EXPECT_EQ(store.listened.size(), testCase.listens ? 1 : 0) << testCase.name;
        EXPECT_FALSE(screen.pendingListenID()) << testCase.name;
    }
}

TEST_F(LibraryStateTest, RemovalConfirmationClearsTheSelectionAndWaitsForImports)
{
    store.setActiveDocument(&a);
    store.setPlan(a.id());
    state.cardClicked(a);
    state.setPendingDelete(&a);
    state.confirmRemoval();
    EXPECT_FALSE(state.selection());
    EXPECT_FALSE(state.pendingDelete());
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.removed == QList<QUuid>{a.id()}; }));

    // Busy when the task runs (not when the button was pressed): refused with the message.
    state.setPendingDelete(&b);
    state.confirmRemoval();
    store.setImporting(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.message().has_value(); }));
    EXPECT_EQ(*store.message(), QStringLiteral("Wait for import to finish before removing a document."));
    EXPECT_EQ(store.removed.size(), 1);
}

TEST_F(LibraryStateTest, MovesSwitchToManualOrderAndKeepHiddenBooksInPlace)
{
    DocumentRecord& d = store.addBook("Delta", "delta.pdf");
    store.setLibrarySortOrder(LibrarySortOrder::title); // Alpha, Bravo, Charlie, Delta
    const int writes = store.sortOrderWrites;

    state.moveDocumentBy(a, -1); // first earlier
    state.moveDocumentBy(d, +1); // last later
    EXPECT_EQ(store.sortOrderWrites, writes);

    // Bravo is hidden by the PDF category and keeps its place; Delta moves before Charlie.
    state.showCategory(DesktopLibraryCategory::pdfs);
    state.moveDocumentBy(d, -1);
    EXPECT_EQ(store.librarySortOrder(), LibrarySortOrder::manual);
    EXPECT_EQ(store.libraryManualOrder(), (QList<QUuid>{a.id(), b.id(), d.id(), c.id()}));

    store.setImporting(true);
    state.moveDocumentBy(d, -1);
    EXPECT_EQ(store.libraryManualOrder(), (QList<QUuid>{a.id(), b.id(), d.id(), c.id()}));
}

TEST_F(LibraryStateTest, DropsCountOnlyWithTheCurrentDragsPayload)
{
    store.setLibrarySortOrder(LibrarySortOrder::title);
    const DesktopLibraryDragSession earlier = state.startDrag(a.id());
    const DesktopLibraryDragSession current = state.startDrag(a.id());
    LibraryDropDescription drop{true, true, earlier.payload()};
    EXPECT_TRUE(state.dropDelegate(c.id()).performDrop(drop));    // accepted for loading...
    EXPECT_EQ(store.librarySortOrder(), LibrarySortOrder::title); // ...but an earlier token moves nothing
    drop.payload = current.payload();
    EXPECT_TRUE(state.dropDelegate(c.id()).performDrop(drop));
    EXPECT_EQ(store.librarySortOrder(), LibrarySortOrder::manual);
    EXPECT_EQ(store.libraryManualOrder(), (QList<QUuid>{b.id(), c.id(), a.id()}));
    EXPECT_FALSE(state.dragSession());
}

TEST_F(LibraryStateTest, FileDropsImportPDFsAndEPUBsInOrder)
{
    const QUrl pdf = QUrl::fromLocalFile("/books/one.PDF");
    const QUrl text = QUrl::fromLocalFile("/books/notes.txt");
    const QUrl epub = QUrl::fromLocalFile("/books/two.Epub");
    EXPECT_TRUE(state.handleFileDrop({pdf, text, epub}));
    EXPECT_EQ(store.imports, (QList<QList<QUrl>>{{pdf, epub}}));
    EXPECT_FALSE(state.handleFileDrop({text, QUrl("https://example.com/book.pdf")}));
    EXPECT_EQ(store.imports.size(), 1);
    EXPECT_FALSE(store.message());

    QList<QUrl> many;
    for (int i = 0; i < 21; ++i)
        many.append(QUrl::fromLocalFile(QStringLiteral("/books/%1.pdf").arg(i)));
    EXPECT_TRUE(state.handleFileDrop(many));
    EXPECT_EQ(store.imports.size(), 1);
    EXPECT_EQ(store.message(),
              QStringLiteral("Add up to 20 files at a time. No files from this selection were imported."));
}

TEST_F(LibraryStateTest, PickerFollowsTheStoreFlag)
{
    int changes = 0;
    QObject::connect(&store, &LibraryScreenStore::showsLibraryImporterChanged, [&] { ++changes; });
    state.requestImport();
    state.requestImport(); // already open: nothing changes
    EXPECT_TRUE(store.showsLibraryImporter());
    EXPECT_EQ(changes, 1);
    state.pickerClosed({});
    EXPECT_FALSE(store.showsLibraryImporter());
    EXPECT_TRUE(store.imports.isEmpty());
}

TEST(LibraryTextsTest, EmptyStatesCountsAndProgress)
{
    struct Case {
        QString query;
        DesktopLibraryCategory category;
        LibraryEmptyState expected;
    };
    const QString importHint = "Import PDF or EPUB files, or drop them into your library.";
    const std::vector<Case> cases = {
        {"", DesktopLibraryCategory::all, {"Your library is empty", importHint, "books"}},
        {"", DesktopLibraryCategory::epubs, {"No EPUBs yet", importHint, "book-closed"}},
        {"", DesktopLibraryCategory::pdfs, {"No PDFs yet", importHint, "page-text"}},
        {"",
         DesktopLibraryCategory::finished,
         {"No finished books yet", "Books you finish listening to will appear here.", "checkmark-circle"}},
        {"   ",
         DesktopLibraryCategory::finished,
         {"No matching books", "Try another title or author.", "checkmark-circle"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryEmptyState(c.query, c.category), c.expected) << c.expected.title.toStdString();

    EXPECT_EQ(libraryBookCountText(0), "0 books");
    EXPECT_EQ(libraryBookCountText(1), "1 book");
    EXPECT_EQ(libraryBookCountText(2), "2 books");
    EXPECT_EQ(libraryImportProgressText(std::nullopt), "Opening your files…");
    EXPECT_EQ(libraryImportProgressText(DocumentImportProgress{2, 5, "a.pdf"}), "Adding files · 2 of 5");
}

} // namespace
} // namespace lumavoce
