// The reader's find panel in its states (results with bold matches, a page header and 200+;
// searching; no matches; a failed search) and the contents popup with the current chapter
// checked and a long title wrapped, from the fixture book on a fake store and player.

#include "shot_registry.h"

#include "views/reader/desktop_reader_screen.h"
#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/built_fixture_book.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <QVBoxLayout>

#include <stdexcept>
#include <thread>

namespace lumavoce::shots {

namespace {

// The screen goes first when the window closes, since it observes the others.
class FindWindow final : public QWidget {
public:
    FindWindow()
        : fixture(testing::makeBuiltFixtureBook(300))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        store.setShowsReader(true);
        store.setReaderFontPercent(90);
        screen = new DesktopReaderScreen(store, notifications, activity, ViewClock::system(), this);
        layout->addWidget(screen);
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(fixture.plan);
        player.setCurrentSegmentDuration(4);
        player.setState(PlaybackState::playing);
    }
    ~FindWindow() override { delete screen; }

    void open(std::shared_ptr<const ReaderPresentation> presentation, qint64 segment)
    {
        store.fakePlayer().setSegmentIndex(segment);
        store.setActiveBook(fixture.book);
        store.setReaderPresentation(std::move(presentation));
    }

    FixtureBook fixture;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    DesktopReaderScreen* screen = nullptr;
};

FindWindow& findWindowOf(QWidget& window)
{
    return static_cast<FindWindow&>(window);
}

// The real search; the second match reads as a hit outside every chapter on page 12.
Result<ReaderBookSearchResults, CancellationError> searchWithPageHeader(const ReaderPresentation& presentation,
                                                                        const QString& query,
                                                                        const CancellationToken& token)
{
    auto found = desktopBookSearch(presentation, query, token);
    if (found && found->matches.size() > 1) {
        found->matches[1].chapterTitle.reset();
        found->matches[1].pageIndex = 11;
    }
    return found;
}

// Works until the window goes.
Result<ReaderBookSearchResults, CancellationError> neverFinishes(const ReaderPresentation&, const QString&,
                                                                 const CancellationToken& token)
{
    while (!token.isCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fail(CancellationError{});
}

Result<ReaderBookSearchResults, CancellationError> failing(const ReaderPresentation&, const QString&,
                                                           const CancellationToken&)
{
    throw std::runtime_error("the index could not be built");
}

Shot findShot(const QString& state, const QString& query, DesktopBookSearcher searcher)
{
    return {QStringLiteral("reader-find"),
            state,
            QSize(1180, 790),
            [searcher](const ShotEnvironment&) {
                auto window = std::make_unique<FindWindow>();
                window->open(window->fixture.presentation, 40);
                window->screen->findPanel()->search().setSearcher(searcher);
                return std::unique_ptr<QWidget>(std::move(window));
            },
            [query](QWidget& window) {
                DesktopReaderScreen& screen = *findWindowOf(window).screen;
                screen.setShowSearch(true);
                screen.setSearch(query);
            },
            700};
}

std::unique_ptr<QWidget> contentsWindow(const ShotEnvironment&)
{
    auto window = std::make_unique<FindWindow>();
    auto presentation = std::make_shared<ReaderPresentation>(*window->fixture.presentation);
    presentation->chapters[2].title = QStringLiteral(
        "Chapter 3, in which the keeper rows out to the reef at night and finds the lamp of the old light still "
        "burning");
    window->open(presentation, presentation->chapters[1].startSegmentIndex + 2);
    return window;
}

void addFindShots(ShotRegistry& registry)
{
    registry.add(findShot(QStringLiteral("results"), QStringLiteral("the"), searchWithPageHeader));
    registry.add(findShot(QStringLiteral("searching"), QStringLiteral("lamp"), neverFinishes));
    registry.add(findShot(QStringLiteral("no-matches"), QStringLiteral("zeppelin"), desktopBookSearch));
    registry.add(findShot(QStringLiteral("failed"), QStringLiteral("storm"), failing));
    registry.add({QStringLiteral("reader-contents"), QStringLiteral("current-chapter"), QSize(1180, 790),
                  contentsWindow, [](QWidget& window) { findWindowOf(window).screen->toggleContents(); }, 200});
}

const ShotGroup findShots("reader-find", addFindShots);

} // namespace

} // namespace lumavoce::shots
