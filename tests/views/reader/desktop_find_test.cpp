/*
 * Tests find in book from the typed text to the opened result. The field's text becomes a request
 * with collapsed white space; after a short pause a run calls the searcher on a pool thread, and
 * its answer returns to the screen's state, which the panel shows as a list, a count or a status
 * text. RecordingSearcher sits in that path to log queries, hold a run back or replace its answer.
 * FindHarness joins it to a real screen and waits for the pool before it goes away.
 */
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_find_request.h"
#include "views/reader/desktop_find_results.h"

#include "reader_screen_harness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace lumavoce {
namespace {

// Records every query it is asked for (on the pool thread) and answers with the real search, or
// with what a test gives it.
struct RecordingSearcher {
    // Shared by the recorder and the function it hands out, so a run still working keeps this
    // state alive. The mutex guards the queries. The answer has no lock, so set it while no run is
    // working.
    struct Shared {
        QMutex mutex;
        QStringList queries;
        // Raised after the query is logged, so a test that sees 1 here can count on finding the
        // query in the list.
        std::atomic<int> started{0};
        // While this is false, runs wait inside the searcher, which lets a test change the request
        // in the middle of a search.
        std::atomic<bool> release{true};
        // Left empty, the real search answers.
        std::function<Result<ReaderBookSearchResults, CancellationError>(const ReaderPresentation&, const QString&,
                                                                         const CancellationToken&)>
            answer;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    DesktopBookSearcher searcher() const
    {
        // Captures the shared state and not the recorder itself, so the function does not depend
        // on the recorder's lifetime.
        auto state = shared;
        return [state](const ReaderPresentation& presentation, const QString& query, const CancellationToken& token) {
            {
                // The lock is released before the wait below. Otherwise queries() would block for
                // as long as a test holds the run back.
                QMutexLocker lock(&state->mutex);
                state->queries << query;
            }
            ++state->started;
            // Cancellation ends the wait too, so a run that has been replaced does not occupy its
            // pool thread until the release.
            while (!state->release && !token.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (state->answer)
                return state->answer(presentation, query, token);
            return desktopBookSearch(presentation, query, token);
        };
    }
    QStringList queries() const
    {
        // Returns a copy made under the lock, because a pool thread may be adding to the list.
        QMutexLocker lock(&shared->mutex);
        return shared->queries;
    }
};

ReaderBookSearchResults manyMatches(const ReaderPresentation& presentation, int count, bool hasMore)
{
    ReaderBookSearchResults results;
    results.hasMore = hasMore;
    for (int index = 0; index < count; ++index) {
        // Goes round the blocks again when count exceeds their number, so the presentation needs
        // at least one block. The value index * 10 still keeps the matches apart. In the snippet
        // the ellipsis is unit 0, so "lamp" is at 5 with length 4.
        const ReaderBlock& block = presentation.blocks.at(index % presentation.blocks.size());
        results.matches << ReaderBookSearchMatch{presentation.documentID,
                                                 index * 10,
                                                 block.id,
                                                 block.pageIndex,
                                                 QStringLiteral("Chapter 1"),
                                                 QStringLiteral("…the lamp was lit"),
                                                 SourceRange{5, 4}};
    }
    return results;
}

struct FindHarness : ReaderScreenHarness {
    FindHarness()
        : ReaderScreenHarness(testing::makeBuiltFixtureBook(300))
    {
        // Installed before a test can type, so each run of the panel goes through the recorder.
        panel().search().setSearcher(recorder.searcher());
    }
    // The order matters. The release lets a held run finish, since waitForDone could otherwise
    // wait on it. The screen goes next, then the pool is emptied, and last the events its runs
    // left behind are handled while the recorder still exists.
    ~FindHarness()
    {
        recorder.shared->release = true;
        screen.reset();
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    }

    DesktopFindPanel& panel() { return *screen->findPanel(); }
    // Replaces the whole text in one change, so a longer word does not pass through its shorter
    // beginnings.
    void type(const QString& text) { screen->findField()->setText(text); }
    // Waits until no run is waiting or working.
    bool settle()
    {
        // Typing a new query sets searching at once, before the pause, so this does not return too
        // early. It gives false after five seconds, which is why callers assert on it. The extra
        // drain lets the remaining events settle.
        const bool done = QTest::qWaitFor([this] { return !screen->state().searching; }, 5000);
        drainEvents();
        return done;
    }
    bool nothingBelow()
    {
        // A widget also counts as invisible when its parent is hidden, so this says something
        // about the results only while the panel is open.
        return !panel().resultList()->isVisible() && !panel().searchingRow()->isVisible()
            && !panel().statusLabel()->isVisible();
    }

    RecordingSearcher recorder;
};

TEST(DesktopFindRequest, CollapsesWhiteSpaceAndComparesCanonically)
{
    const QUuid book = QUuid::createUuid();
    struct Case {
        QString search;
        bool shown;
        QString query;
    };
    // The no-break space counts as white space, so the mixed gap in the second case shrinks to one
    // space and the ends are trimmed. A panel that is not shown yields an empty query whatever the
    // field holds.
    const Case cases[] = {
        {QStringLiteral("  \t\n "), true, QString()},
        {QStringLiteral(" lamp \u00a0 keeper\n"), true, QStringLiteral("lamp keeper")},
        {QStringLiteral("lamp"), false, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopBookSearchRequest(book, book, c.shown, c.search).query, c.query) << c.search.toStdString();

    // The same word with é as one character and as e plus a combining accent. The requests must be
    // equal, so that switching between the two forms does not count as a new search.
    const auto composed = desktopBookSearchRequest(book, book, true, QStringLiteral("caf\u00e9"));
    const auto decomposed = desktopBookSearchRequest(book, book, true, QStringLiteral("cafe\u0301"));
    EXPECT_EQ(composed, decomposed);
    // With the same text, another first id or a missing second id still makes a different request.
    EXPECT_NE(composed, desktopBookSearchRequest(QUuid::createUuid(), book, true, QStringLiteral("caf\u00e9")));
    EXPECT_NE(composed, desktopBookSearchRequest(book, std::nullopt, true, QStringLiteral("caf\u00e9")));
    EXPECT_EQ(desktopBookSearchRequest(std::nullopt, std::nullopt, true, QStringLiteral("a")),
              desktopBookSearchRequest(std::nullopt, std::nullopt, true, QStringLiteral("a")));
}

TEST(DesktopFindRequest, CountHeaderAndBoldRange)
{
    const ReaderPresentation presentation = *testing::makeBuiltFixtureBook(24).presentation;
    EXPECT_EQ(findCountText(ReaderBookSearchResults::empty()), QStringLiteral("0"));
    // The plus comes from hasMore and not from reaching 200, as the next line shows with the same
    // count.
    EXPECT_EQ(findCountText(manyMatches(presentation, 200, true)), QStringLiteral("200+"));
    EXPECT_EQ(findCountText(manyMatches(presentation, 200, false)), QStringLiteral("200"));

    // Without a chapter title the header falls back to the page, where index 11 reads as 12.
    ReaderBookSearchMatch match;
    match.pageIndex = 11;
    EXPECT_EQ(findResultHeader(match), QStringLiteral("Page 12"));
    match.chapterTitle = QStringLiteral("The Storm");
    EXPECT_EQ(findResultHeader(match), QStringLiteral("The Storm"));

    struct Case {
        QString snippet;
        SourceRange range;
        std::optional<TextRange> bold;
    };
    const QString pair = QStringLiteral("\U0001F600"); // two UTF-16 units
    // Ranges count UTF-16 units, so after the emoji "lamp" starts at 2. A range is refused, not
    // adjusted, when it starts inside the pair (1), ends inside it (0 to 5), runs past the end (2
    // + 4 is 6 in a text of 4), starts below 0 or is empty.
    const Case cases[] = {
        {QStringLiteral("\u2026the lamp"), {5, 4}, TextRange{5, 4}},
        {pair + QStringLiteral("lamp"), {2, 4}, TextRange{2, 4}},
        {QStringLiteral("lamp") + pair, {0, 4}, TextRange{0, 4}},
        {pair + QStringLiteral("lamp"), {1, 4}, std::nullopt},
        {QStringLiteral("lamp") + pair, {0, 5}, std::nullopt},
        {QStringLiteral("lamp"), {2, 4}, std::nullopt},
        {QStringLiteral("lamp"), {-1, 2}, std::nullopt},
        {QStringLiteral("lamp"), {1, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findSnippetBoldRange(c.snippet, c.range), c.bold) << c.snippet.toStdString() << c.range.location;

    // The delegate follows the same rule: a range that splits the pair leaves the snippet without
    // formatting, and a good one gives a single bold stretch.
    match.snippet = pair + QStringLiteral("lamp");
    match.snippetMatchRange = {1, 4};
    EXPECT_TRUE(DesktopFindResultDelegate::snippetFormats(match).isEmpty());
    match.snippetMatchRange = {2, 4};
    const auto formats = DesktopFindResultDelegate::snippetFormats(match);
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats.first().start, 2);
    EXPECT_EQ(formats.first().format.font().weight(), QFont::Bold);
}

TEST(DesktopFindRequest, EveryMatchMapsOntoItsBlockText)
{
    const ReaderPresentation presentation = *testing::makeBuiltFixtureBook(60).presentation;
    // Mixed case in the queries shows that matching ignores it.
    for (const QString& query : {QStringLiteral("lamp"), QStringLiteral("BRASS key"), QStringLiteral("chapter 3")}) {
        const auto results = desktopBookSearch(presentation, query, {});
        ASSERT_TRUE(results);
        ASSERT_FALSE(results->matches.isEmpty()) << query.toStdString();
        for (const ReaderBookSearchMatch& match : results->matches) {
            // A match carries its range relative to the snippet, so it has to be translated before
            // it can mark anything in the block's own text.
            const auto range = findMatchRangeInBlock(presentation, match);
            ASSERT_TRUE(range.has_value()) << match.blockID.toStdString();
            const auto block =
                std::find_if(presentation.blocks.cbegin(), presentation.blocks.cend(),
                             [&](const ReaderBlock& candidate) { return candidate.id == match.blockID; });
            ASSERT_NE(block, presentation.blocks.cend());
            EXPECT_EQ(block->text.mid(range->location, range->length).compare(query, Qt::CaseInsensitive), 0)
                << block->text.toStdString();
        }
    }
    // A match whose block no longer exists gives no range instead of failing.
    ReaderBookSearchMatch gone;
    gone.blockID = QStringLiteral("gone");
    gone.snippetMatchRange = {0, 4};
    EXPECT_FALSE(findMatchRangeInBlock(presentation, gone).has_value());
}

TEST(DesktopFindPanel, TheToolbarButtonFocusesTheFieldAndTheCountWaitsForASearch)
{
    FindHarness h;
    h.open();
    h.show();
    // QApplication::focusWidget reports a widget only in the active window, so the focus check
    // below depends on this.
    h.screen->activateWindow();
    h.screen->toggleFind();
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_TRUE(h.screen->state().searchFocused);
    EXPECT_EQ(QApplication::focusWidget(), h.screen->findField());
    // Hidden before the first search, so that the reader does not see a 0 that no search has
    // produced.
    EXPECT_FALSE(h.panel().countLabel()->isVisible());
    h.type(QStringLiteral("lamp"));
    EXPECT_FALSE(h.panel().countLabel()->isVisible()); // searching
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.panel().countLabel()->isVisible());
}

TEST(DesktopFindPanel, SearchesAfterThePauseAndShowsTheBookResults)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    h.type(QStringLiteral("BRASS key"));
    // "Searching…" at once, the old list gone.
    EXPECT_TRUE(h.screen->state().searching);
    EXPECT_TRUE(h.panel().searchingRow()->isVisible());
    ASSERT_TRUE(h.settle());
    // The query reaches the searcher with its case as typed.
    EXPECT_EQ(h.recorder.queries(), QStringList{QStringLiteral("BRASS key")});
    const auto& matches = h.screen->state().results.matches;
    ASSERT_FALSE(matches.isEmpty());
    EXPECT_TRUE(h.panel().resultList()->isVisible());
    EXPECT_FALSE(h.panel().statusLabel()->isVisible());
    EXPECT_EQ(h.panel().countLabel()->text(), QString::number(matches.size()));
    // The snippet keeps the book's own spelling, here in lower case. The 9 is the length of "brass
    // key".
    EXPECT_EQ(matches.first().snippet.mid(matches.first().snippetMatchRange.location, 9), QStringLiteral("brass key"));
    EXPECT_LE(h.panel().resultList()->height(), DesktopFindPanel::maximumListHeight);

    // Nothing found: the status text.
    h.type(QStringLiteral("zeppelin"));
    // A search without matches still counts as finished, so the count shows 0 next to the status
    // text.
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.panel().countLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(h.panel().countLabel()->isVisible());
    EXPECT_TRUE(h.panel().statusLabel()->isVisible());
    EXPECT_EQ(h.panel().statusLabel()->text(), QStringLiteral("No matches in this book."));
}

TEST(DesktopFindPanel, WhiteSpaceAndCollapsedChangesStartNoRun)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    h.type(QStringLiteral("   \t "));
    // Returns at once when nothing is searching, so the fixed wait after it is what gives an
    // unwanted run the time to show up.
    ASSERT_TRUE(h.settle());
    QTest::qWait(250);
    EXPECT_TRUE(h.recorder.queries().isEmpty());
    EXPECT_FALSE(h.panel().countLabel()->isVisible());
    EXPECT_TRUE(h.nothingBelow());

    h.type(QStringLiteral("lamp was"));
    ASSERT_TRUE(h.settle());
    const ReaderBookSearchResults found = h.screen->state().results;
    ASSERT_FALSE(found.matches.isEmpty());
    // The spellings below collapse to the same query, so this counter and the list of recorded
    // queries must both stand still.
    const quint64 runs = h.panel().search().runs();
    for (const QString& same :
         {QStringLiteral("lamp was "), QStringLiteral("lamp  was "), QStringLiteral(" lamp was")}) {
        h.type(same);
        // Checked straight after the change, so the panel does not even flash its searching row.
        EXPECT_FALSE(h.screen->state().searching);
    }
    QTest::qWait(250);
    EXPECT_EQ(h.panel().search().runs(), runs);
    EXPECT_EQ(h.recorder.queries().size(), 1);
    // The old results stay in place, not cleared and filled again.
    EXPECT_EQ(h.screen->state().results, found);
    EXPECT_TRUE(h.panel().resultList()->isVisible());
}

TEST(DesktopFindPanel, TypingWithinThePauseSearchesOnlyTheLastText)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    // Both changes happen before the event loop runs, so the pause for "ab" cannot end and that
    // text is not searched.
    h.type(QStringLiteral("ab"));
    h.type(QStringLiteral("abc"));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.recorder.queries(), QStringList{QStringLiteral("abc")});
}

TEST(DesktopFindPanel, TheLimitShowsTwoHundredRowsAndAPlusOnlyWhenMoreExist)
{
    for (const bool more : {true, false}) {
        FindHarness h;
        // Set before the book opens, so no run can be reading it. Both rounds return the same 200
        // matches and differ only in hasMore.
        h.recorder.shared->answer =
            [more](const ReaderPresentation& presentation, const QString&,
                   const CancellationToken&) -> Result<ReaderBookSearchResults, CancellationError> {
            return manyMatches(presentation, 200, more);
        };
        h.open();
        h.show();
        h.screen->setShowSearch(true);
        h.type(QStringLiteral("the"));
        ASSERT_TRUE(h.settle());
        EXPECT_EQ(h.panel().resultModel().rowCount(), 200);
        EXPECT_EQ(h.panel().countLabel()->text(), more ? QStringLiteral("200+") : QStringLiteral("200"));
        // With 200 rows the list stops growing at its maximum height.
        EXPECT_EQ(h.panel().resultList()->height(), DesktopFindPanel::maximumListHeight);
    }
}

TEST(DesktopFindPanel, WithoutThePresentationNothingShowsUntilItArrives)
{
    FindHarness h;
    // Opens the book with its presentation held back, which leaves the search nothing to look
    // through.
    h.open(0, false);
    h.show();
    h.screen->setShowSearch(true);
    h.type(QStringLiteral("keeper"));
    // A fixed wait that gives a run the time to start by mistake. None may, and no status text may
    // claim that nothing was found.
    QTest::qWait(250);
    drainEvents();
    EXPECT_TRUE(h.recorder.queries().isEmpty());
    EXPECT_TRUE(h.nothingBelow());

    // The arrival alone starts the search for the text already in the field, with no further
    // typing.
    h.store.setReaderPresentation(h.book.presentation);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.recorder.queries(), QStringList{QStringLiteral("keeper")});
    EXPECT_TRUE(h.panel().resultList()->isVisible());
}

TEST(DesktopFindPanel, ALateResultIsDroppedAndAFailureAsksToTryAgain)
{
    FindHarness h;
    h.recorder.shared->answer =
        [](const ReaderPresentation& presentation, const QString& query,
           const CancellationToken& token) -> Result<ReaderBookSearchResults, CancellationError> {
        // Thrown on the pool thread. It has to come back as a failed search in the screen's state
        // and not leave the run.
        if (query == QStringLiteral("storm"))
            throw std::runtime_error("index failed");
        return desktopBookSearch(presentation, query, token);
    };
    h.open();
    h.show();
    h.screen->setShowSearch(true);

    // The request changes while the pool is working on "lamp".
    h.recorder.shared->release = false;
    h.type(QStringLiteral("lamp"));
    // Waits until the pool really has "lamp". Changing the text sooner would replace it during the
    // pause, and no late result would exist to drop.
    ASSERT_TRUE(QTest::qWaitFor([&h] { return h.recorder.shared->started == 1; }, 5000));
    h.type(QStringLiteral("tower"));
    h.recorder.shared->release = true;
    ASSERT_TRUE(h.settle());
    // Both queries reached the searcher, so what follows is about dropping an answer and not about
    // skipping a run.
    EXPECT_EQ(h.recorder.queries(), (QStringList{QStringLiteral("lamp"), QStringLiteral("tower")}));
    // Each match shown has to belong to the newer query, whose length is the 5 used here.
    for (const ReaderBookSearchMatch& match : h.screen->state().results.matches)
        EXPECT_TRUE(
            match.snippet.mid(match.snippetMatchRange.location, 5).compare(QStringLiteral("tower"), Qt::CaseInsensitive)
            == 0);

    h.type(QStringLiteral("storm"));
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.screen->state().searchFailed);
    EXPECT_TRUE(h.panel().statusLabel()->isVisible());
    EXPECT_EQ(h.panel().statusLabel()->text(), QStringLiteral("Search could not finish. Try again."));
    EXPECT_FALSE(h.panel().searchingRow()->isVisible());

    // Closing and reopening searches again.
    h.screen->toggleFind();
    EXPECT_FALSE(h.screen->state().searchFailed);
    // Emptied while the panel is closed and no run is working, so the search on reopening uses the
    // real function.
    h.recorder.shared->answer = {};
    h.screen->toggleFind();
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(h.screen->state().searchFailed);
    EXPECT_TRUE(h.panel().resultList()->isVisible());
}

TEST(DesktopFindPanel, ClosingEmptiesTheFieldTheToggleAndAResultKeepIt)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    h.type(QStringLiteral("lamp"));
    ASSERT_TRUE(h.settle());
    // The toggle hides the panel and drops the results but keeps the text, so opening it again
    // searches for the same word once more.
    h.screen->toggleFind();
    EXPECT_EQ(h.screen->findField()->text(), QStringLiteral("lamp"));
    EXPECT_TRUE(h.screen->state().results.matches.isEmpty());
    h.screen->toggleFind();
    ASSERT_TRUE(h.settle());
    ASSERT_FALSE(h.screen->state().results.matches.isEmpty());

    // A result: the panel stays with its text, the match is marked, following stops, the player
    // stays.
    const ReaderBookSearchMatch match = h.screen->state().results.matches.last();
    // The last match lies far enough down the book that the page has to scroll to reach it.
    QScrollBar* bar = h.screen->page().verticalScrollBar();
    const int before = bar->value();
    h.screen->openSearchResult(match);
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_EQ(h.screen->state().search, QStringLiteral("lamp"));
    ASSERT_TRUE(h.screen->state().found.has_value());
    EXPECT_EQ(h.screen->state().found->blockID, match.blockID);
    EXPECT_FALSE(h.screen->follow().followsPlayback());
    EXPECT_TRUE(h.store.fakePlayer().commands.isEmpty());
    // Following has no target of its own here: the scrolling belongs to the opened result.
    EXPECT_FALSE(h.screen->follow().destination().has_value());
    // The page need not have moved when openSearchResult returns, so this waits for the first
    // change of the scroll bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() != before; }, 3000));

    h.screen->setShowSearch(true);
    // Unlike the toggle, the close button clears the text as well, so the panel opens empty the
    // next time.
    h.panel().closeButton()->click();
    EXPECT_FALSE(h.screen->state().showSearch);
    EXPECT_TRUE(h.screen->state().search.isEmpty());
    EXPECT_TRUE(h.screen->findField()->text().isEmpty());
    h.screen->setShowSearch(true);
    EXPECT_TRUE(h.nothingBelow());
}

TEST(DesktopFindPanel, ResultsOfAnotherBookOrAGoneBlockOpenNothing)
{
    FindHarness h;
    h.open();
    h.show();
    // Switched on beforehand, because opening a valid result turns it off. Finding it still on at
    // the end shows that both calls did nothing.
    h.screen->follow().setFollowsPlayback(true);
    h.screen->setShowSearch(true);
    ReaderBookSearchMatch match;
    // First an existing block under another book's id, then the right book with a block it does
    // not have. Each condition is enough to refuse the result.
    match.documentID = QUuid::createUuid();
    match.blockID = h.book.presentation->blocks.at(40).id;
    h.screen->openSearchResult(match);
    match.documentID = h.book.book.id;
    match.blockID = QStringLiteral("gone");
    h.screen->openSearchResult(match);
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_TRUE(h.screen->follow().followsPlayback());
}

TEST(DesktopFindPanel, ClickingARowOpensItsResult)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    h.type(QStringLiteral("Chapter 3"));
    ASSERT_TRUE(h.settle());
    ASSERT_FALSE(h.screen->state().results.matches.isEmpty());
    QListView* list = h.panel().resultList();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The click goes to the viewport, where item views receive mouse events and which visualRect's
    // coordinates refer to.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_TRUE(h.screen->state().found.has_value());
    EXPECT_FALSE(h.screen->follow().followsPlayback());
}

// The search follows the typing alone: Return and Shift+Return in the field neither open a result
// nor start a run. Another book empties the field and its results but leaves the panel open.
TEST(DesktopFindPanel, ReturnDoesNothingAndAnotherBookEmptiesTheOpenPanel)
{
    FindHarness h;
    h.open();
    h.show();
    h.screen->activateWindow();
    h.screen->toggleFind();
    h.type(QStringLiteral("lamp"));
    ASSERT_TRUE(h.settle());
    const QList<ReaderBookSearchMatch> matches = h.screen->state().results.matches;
    ASSERT_FALSE(matches.isEmpty());
    QLineEdit* field = h.screen->findField();
    // Return and the keypad's Enter are separate keys in Qt, so both are tried, each with and
    // without Shift.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(field, key, modifiers);
            drainEvents();
            EXPECT_FALSE(h.screen->state().found.has_value());
            EXPECT_FALSE(h.screen->state().searching) << "no run starts";
            // The results must be the same matches as before, which rules out a quiet second run
            // as well as an opened result.
            EXPECT_EQ(h.screen->state().results.matches, matches);
            EXPECT_TRUE(h.screen->follow().followsPlayback());
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard stays in the field";
    EXPECT_TRUE(h.screen->state().showSearch);

    // A copy that differs only in its id, which is enough for the screen to treat it as another
    // book.
    ActiveBook other = h.book.book;
    other.id = QUuid::createUuid();
    h.store.setActiveBook(other);
    drainEvents();
    // The panel stays open across the change, so the empty field and the cleared results come from
    // the new book and not from closing.
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_TRUE(h.panel().isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(h.screen->state().results.matches.isEmpty());
    EXPECT_TRUE(h.nothingBelow());
}

} // namespace
} // namespace lumavoce
