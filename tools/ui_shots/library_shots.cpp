// The library window's screen over a fake store: the shelf with real covers, the reader slot,
// the dialogs, the card menu, the drag outline, the empty states, an import and the drop.

#include "shot_fixtures.h"
#include "shot_registry.h"

#include "reader/highlights/reader_highlight_error.h"
#include "support/views/fake_library_store.h"
#include "support/views/news_fixture.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_file_picker.h"
#include "views/library/library_grid_model.h"
#include "views/library/library_grid_view.h"
#include "views/library/library_screen_state.h"
#include "views/library/library_shelf.h"
#include "views/toolkit/url_opener.h"
#include "views/updates/desktop_news_banner.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QTimer>

namespace lumavoce::shots {

namespace {

using testing::FakeLibraryStore;

constexpr QSize windowSize{1180, 790};

// Shots never open the platform's dialog.
class NoPicker final : public LibraryFilePicker {
public:
    void open(QWidget*, std::function<void(const QList<QUrl>&)>) override { }
    bool isOpen() const override { return false; }
};

// The window owns the fake store and the screen; the screen goes first.
class LibraryWindow final : public QWidget {
public:
    explicit LibraryWindow(const ShotEnvironment& environment)
        : store(std::make_unique<FakeLibraryStore>())
    {
        setWindowTitle(QStringLiteral("Lumavoce"));
        store->documentsFolder =
            environment.scratchDir + QStringLiteral("/library-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(store->documentsFolder);
    }
    ~LibraryWindow() override
    {
        delete view;
        if (news)
            news->release();
    }

    void build()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new DesktopLibraryView(*store, nullptr, std::make_unique<NoPicker>());
        layout->addWidget(view);
    }

    // The release channel's news in the shelf's banner: a release and an announcement with a link.
    void addNews()
    {
        // A packager's channel: the build itself names none.
        news = std::make_unique<testing::NewsFixture>(
            DesktopChannelSettings{QStringLiteral("news.example.org"), DesktopChannelSettings::build().platformKey});
        news->setChannel(news->release(QStringLiteral("1.3.0"), 212, QStringLiteral("Lumavoce 1.3 is available"),
                                       QStringLiteral("Smoother page following.")),
                         {news->announcement("reading-week", "Reading week",
                                             "Five new public-domain books join the starter shelf this week.",
                                             QStringLiteral("/news/reading-week"))});
        updates = news->make();
        news->checkNow(*updates);
        view->setNewsBanner(new DesktopNewsBanner(*updates, opener));
    }

    std::unique_ptr<FakeLibraryStore> store;
    std::unique_ptr<testing::NewsFixture> news;
    std::unique_ptr<DesktopUpdates> updates;
    RecordingUrlOpener opener;
    DesktopLibraryView* view = nullptr;
};

struct FixtureBook {
    const char* title;
    const char* author;
    enum Kind { pdf, epubTall, epubSquare, epubWide, missingPDF, missingEPUB } kind;
    QRgb color;
    bool completed;
};

const FixtureBook fixtureBooks[] = {
    {"Harbour Lights", "Mara Ellison", FixtureBook::pdf, 0x1f4e79, false},
    {"The Orchard at the End of the Long Road Home", "Tomás  Ferreira\n", FixtureBook::epubTall, 0x8a3b2f, true},
    {"Salt", nullptr, FixtureBook::epubSquare, 0x2f6b4f, false},
    {"A Field Guide to Northern Birds", "R. K. Okafor", FixtureBook::epubWide, 0x6b4f8a, false},
    {"Quarterly Report on Regional Water Use and Supply Planning", nullptr, FixtureBook::missingPDF, 0, true},
    {"Winter Letters", "Ingrid Solberg", FixtureBook::missingEPUB, 0, false},
    {"The Cartographer's Apprentice", "Lena Hart", FixtureBook::epubTall, 0xa86b1f, false},
    {"Notes on Light", nullptr, FixtureBook::pdf, 0x7a2048, false},
};

void addFixtureBooks(FakeLibraryStore& store)
{
    for (const FixtureBook& book : fixtureBooks) {
        const QUuid id = QUuid::createUuid();
        const QString title = QString::fromUtf8(book.title);
        QUrl url;
        QString fileName;
        switch (book.kind) {
        case FixtureBook::pdf:
            url = writePDFBook(store.documentsFolder, id, title.left(18), QColor(book.color));
            fileName = title + QStringLiteral(".pdf");
            break;
        case FixtureBook::epubTall:
        case FixtureBook::epubSquare:
        case FixtureBook::epubWide: {
            const QSize size = book.kind == FixtureBook::epubTall ? QSize(800, 1200)
                : book.kind == FixtureBook::epubSquare            ? QSize(900, 900)
                                                                  : QSize(1200, 700);
            url = writeEPUBBook(store.documentsFolder, id, title, paintedCover(size, QColor(book.color), title));
            fileName = title + QStringLiteral(".epub");
            break;
        }
        case FixtureBook::missingPDF:
            fileName = title + QStringLiteral(".pdf");
            break;
        case FixtureBook::missingEPUB:
            fileName = title + QStringLiteral(".epub");
            break;
        }
        const qint64 size = url.isEmpty() ? 1000 : fileSize(url);
        store.addBook(title, fileName, size,
                      book.author ? std::optional<QString>(QString::fromUtf8(book.author)) : std::nullopt,
                      book.completed, id);
    }
}

using Configure = std::function<void(LibraryWindow&)>;

Shot libraryShot(const char* state, Configure before, std::function<void(QWidget&)> prepare = {}, bool withBooks = true)
{
    Shot shot;
    shot.screen = QStringLiteral("library");
    shot.state = QLatin1String(state);
    shot.size = windowSize;
    shot.build = [before, withBooks](const ShotEnvironment& environment) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<LibraryWindow>(environment);
        if (withBooks)
            addFixtureBooks(*window->store);
        window->build();
        if (before)
            before(*window);
        return window;
    };
    shot.prepare = std::move(prepare);
    shot.settleMilliseconds = 900;
    return shot;
}

LibraryWindow& windowOf(QWidget& widget)
{
    return static_cast<LibraryWindow&>(widget);
}

void playFirstBook(LibraryWindow& window)
{
    DocumentRecord* book = window.store->documents().at(1);
    window.store->setActiveDocument(book);
    window.store->setPlan(book->id(), PlaybackState::playing);
}

void addLibraryShots(ShotRegistry& registry)
{
    registry.add(libraryShot("shelf-now-listening", playFirstBook));
    registry.add(libraryShot("shelf-news", [](LibraryWindow& window) { window.addNews(); }));
    registry.add(libraryShot("reader", [](LibraryWindow& window) {
        playFirstBook(window);
        window.view->state().setSidebarSelection(DesktopLibraryDestination::currentBook());
    }));
    // A highlight refused in the reader: the store's message over the reader.
    registry.add(libraryShot(
        "reader-highlight-limit",
        [](LibraryWindow& window) {
            playFirstBook(window);
            window.view->state().setSidebarSelection(DesktopLibraryDestination::currentBook());
        },
        [](QWidget& widget) {
            windowOf(widget).store->setMessage(
                ReaderHighlightError::of(ReaderHighlightError::Kind::limitReached).message());
        }));
    registry.add(libraryShot("message-alert", {}, [](QWidget& widget) {
        windowOf(widget).store->setMessage(QStringLiteral("This file could not be opened. It may be damaged."));
    }));
    registry.add(libraryShot("removal-confirmation", {}, [](QWidget& widget) {
        LibraryWindow& window = windowOf(widget);
        window.view->state().setPendingDelete(window.store->documents().at(2));
    }));
    registry.add(libraryShot("failed-imports-confirmation", {}, [](QWidget& widget) {
        windowOf(widget).view->state().setConfirmsDiscardedImports(true);
    }));
    registry.add(libraryShot("card-menu", {}, [](QWidget& widget) {
        LibraryGridView& grid = windowOf(widget).view->shelf().grid();
        const QModelIndex index = grid.model()->index(1, 0);
        const QRect card = grid.visualRect(index);
        grid.showContextMenu(index, grid.viewport()->mapToGlobal(card.topLeft() + QPoint(60, 120)));
    }));
    registry.add(libraryShot("drag-outline", {}, [](QWidget& widget) {
        LibraryScreenState& state = windowOf(widget).view->state();
        const auto documents = state.visibleDocuments();
        state.startDrag(documents.at(0)->id());
        LibraryDropDescription drop;
        drop.hasReorderItem = true;
        drop.fromThisProcess = true;
        state.dropDelegate(documents.at(2)->id()).dropEntered(drop);
    }));
    registry.add(libraryShot("empty", {}, {}, false));
    registry.add(libraryShot("search-no-match-finished", [](LibraryWindow& window) {
        window.view->state().showCategory(DesktopLibraryCategory::finished);
        window.view->state().setQuery(QStringLiteral("zebra"));
    }));
    registry.add(libraryShot("importing", [](LibraryWindow& window) {
        window.store->setImporting(true, DocumentImportProgress{2, 5, QStringLiteral("Salt.epub")});
    }));
    registry.add(libraryShot("failed-imports", [](LibraryWindow& window) {
        window.store->setImportResults({DocumentImportResult{QUuid::createUuid(), QStringLiteral("broken.pdf"),
                                                             std::nullopt, QStringLiteral("The file is damaged.")}});
    }));
    registry.add(
        libraryShot("drop-outline", {}, [](QWidget& widget) { windowOf(widget).view->state().setTargeted(true); }));
}

const ShotGroup libraryShots("library", addLibraryShots);

} // namespace

} // namespace lumavoce::shots
