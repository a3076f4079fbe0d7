// The reader's block rows against the real highlight store in a temporary folder and the fake
// player: the text size, highlights made, shown and removed, and listening from a block by the
// menu, the accessibility action and a click.

#include "views/reader/desktop_reader_block_accessible.h"
#include "views/reader/desktop_reader_screen.h"

#include "reader/highlights/reader_highlight_store.h"
#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <cerrno>
#include <memory>

namespace lumavoce {
namespace {

// Both messages are compared in full with the store's message, so a change of wording in the
// reader must be repeated here.
const QString invalidSelection =
    QStringLiteral("This selection could not be matched to the original text. Try selecting it again.");
const QString limitReached = QStringLiteral(
    "This book has reached its highlight storage limit. Remove a highlight or select a shorter passage.");

// The file operations of a disk that refuses to rename the written file into place.
class FailingRename final : public FileOperations {
public:
    // Keeps the system call's convention, -1 with the reason in errno, so the store meets an
    // ordinary input/output failure at the last step of a write.
    int rename(int, const char*, int, const char*, unsigned int) const override
    {
        errno = EIO;
        return -1;
    }
};

// The first body paragraphs of the fixture book's opening page (title, subtitle, heading first).
constexpr qsizetype body = 3;
constexpr qsizetype nextBody = 4;

// Joins a reader screen to a fake store, a highlight store on disk and a hand-moved clock. A test
// builds it, saves any highlights that must exist beforehand, calls open(), acts on rows, then
// reads the screen's state, the player's commands or the file's bytes.
struct RowsHarness {
    explicit RowsHarness(const FixtureBook& fixture = makeFixtureBook(24))
        : book(fixture)
        , highlights(QUrl::fromLocalFile(folder.path() + QStringLiteral("/Highlights")))
    {
        store.setShowsReader(true);
        store.highlightStore = &highlights;
        // Stores how many player commands had been recorded when the post arrived, so a value of 0
        // shows that the post came before the first command.
        QObject::connect(&notifications, &DesktopNotifications::posted, [this](const QString& name) {
            if (name == DesktopNotifications::readerInteraction)
                posts << store.fakePlayer().commands.size();
        });
        screen = std::make_unique<DesktopReaderScreen>(store, notifications, activity, clock);
        // Short, so that the click test's wait of 80 ms goes well past it.
        screen->page().listenDelay = 0.02;
        screen->resize(1000, 760);
    }
    // Members are destroyed in reverse order, which would take posts before screen. Resetting the
    // screen here means a post during its teardown still finds the list that the lambda appends
    // to.
    ~RowsHarness() { screen.reset(); }

    // Puts the plan in the player before the book and its presentation reach the store, then waits
    // for the window to become active. Commands and posts caused by opening are cleared last, so a
    // test counts just its own.
    void open()
    {
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(book.plan);
        player.setCurrentSegmentDuration(4);
        store.setActiveBook(book.book);
        store.setReaderPresentation(book.presentation);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        QApplication::processEvents();
        clock.advance(1);
        player.commands.clear();
        posts.clear();
    }

    const ReaderBlock& block(qsizetype index) const { return book.presentation->blocks.at(index); }
    // The block must have a live row, which depends on the scroll position; scroll to a distant
    // block and process events before calling this.
    DesktopSelectableText& row(qsizetype index)
    {
        DesktopSelectableText* view = screen->page().row(block(index).id);
        EXPECT_NE(view, nullptr) << index;
        return *view;
    }
    const SourcePage& page(qsizetype index) const { return book.plan.sourcePages.at(block(index).pageIndex); }

    // Selects `text` (its first occurrence) in a row, or a range of the row's text.
    void select(qsizetype index, TextRange range)
    {
        QTextCursor cursor(row(index).document());
        cursor.setPosition(int(range.location));
        // The first setPosition moves the anchor as well; KeepAnchor then leaves it at the start
        // while the position goes to the end, which makes the selection.
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        row(index).setTextCursor(cursor);
    }
    // Finds the first occurrence. The text must be present in the block, since indexOf would
    // otherwise give a location of -1.
    TextRange rangeOf(qsizetype index, const QString& text) const
    {
        return TextRange{block(index).text.indexOf(text), text.size()};
    }
    // A saved highlight over `text` of block `index`, as the store would write it.
    ReaderHighlight savedOver(qsizetype index, const QString& text) const
    {
        const SourcePage& source = page(index);
        // The search begins at the block's own start on the page, so the same word in an earlier
        // block is not taken by mistake. The result is an offset into the page, not into the
        // block.
        const qint64 location = source.canonicalText.indexOf(text, block(index).sourceRange.location);
        return ReaderHighlight{QUuid::createUuid(),
                               book.book.id,
                               source.pageIndex,
                               SourceRange{location, text.size()},
                               text,
                               QDateTime::currentDateTimeUtc()};
    }
    // A file that cannot be opened gives an empty array, so a test comparing bytes needs a
    // highlight saved first or two empty results would match.
    QByteArray fileBytes() const
    {
        QFile file(folder.path() + QStringLiteral("/Highlights/") + ReaderHighlightStore::fileName(book.book.id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Builds a new menu on each call, so the answer reflects the screen's present state. It looks
    // for the entry's presence and ignores whether it is enabled.
    bool offersListening(qsizetype index)
    {
        std::unique_ptr<QMenu> menu(row(index).buildContextMenu());
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Listen from This Passage"))
                return true;
        return false;
    }
    // The action must be listed even on a block that cannot listen, as the tests with refusals
    // call this too. Refusal therefore shows as a missing player command, not as a missing action.
    void accessibleListen(qsizetype index)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row(index));
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        ASSERT_TRUE(
            accessible->actionInterface()->actionNames().contains(DesktopReaderBlockAccessible::listenAction()));
        accessible->actionInterface()->doAction(DesktopReaderBlockAccessible::listenAction());
    }
    // Takes the recorded commands and leaves the list empty, so a second call returns just what
    // came after the first. Two commands read as one string, such as "jump 7,play".
    std::string commands() { return std::exchange(store.fakePlayer().commands, {}).join(u',').toStdString(); }
    std::string jumpTo(qsizetype index) const
    {
        return QStringLiteral("jump %1").arg(block(index).startSegmentIndex).toStdString();
    }

    // Must stay ahead of highlights, whose initialiser reads this folder's path. It is also
    // destroyed after the store that uses it.
    QTemporaryDir folder;
    FixtureBook book;
    ReaderHighlightStore highlights;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    ManualViewClock clock;
    std::unique_ptr<DesktopReaderScreen> screen;
    // The number of player commands at each "ReaderInteraction" post.
    QList<qsizetype> posts;
};

TEST(ReaderRows, TextSizeIsTwentyTimesTheClampedPercent)
{
    RowsHarness h;
    h.open();
    // At 100 percent the size is 20 pixels. 50 percent would give 10 but is held at 14, and 200
    // percent would give 40 but is held at 32, so the limits lie at 70 and 160 percent.
    const std::pair<int, int> cases[] = {{100, 20}, {50, 14}, {200, 32}};
    for (const auto& [percent, pixels] : cases) {
        h.store.setReaderFontPercent(percent);
        QApplication::processEvents();
        EXPECT_EQ(h.row(body).document()->defaultFont().pixelSize(), pixels) << percent;
    }
}

TEST(ReaderRows, ABlockWithoutSpeechOrAnOpenPanelNeverListens)
{
    RowsHarness h;
    h.open();
    qsizetype silent = -1;
    // Stops at the first block without speech; silent stays -1 if there is none, and the assertion
    // then ends the test.
    for (qsizetype index = 0; index < h.book.presentation->blocks.size() && silent < 0; ++index)
        if (h.block(index).isSilent())
            silent = index;
    ASSERT_GE(silent, 0);
    // Brings the silent block into view so that it has a row for the menu and the accessibility
    // action.
    h.screen->page().scroll(ScrollCommand{h.block(silent).id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
    QApplication::processEvents();
    EXPECT_FALSE(h.offersListening(silent));
    h.accessibleListen(silent);
    // Calls the session directly as well, so the refusal cannot rest on the menu or the row alone.
    h.screen->session().listenFromBlock(h.block(silent));
    EXPECT_EQ(h.commands(), "") << "a block without speech";

    // Returns to the start of the book, where the body paragraph has a live row again.
    h.screen->page().scroll(ScrollCommand{h.block(0).id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
    QApplication::processEvents();
    // Opens one panel at a time, so each must block listening by itself. The last round closes
    // search, which leaves just the contents panel to close after the loop.
    for (const bool search : {true, false}) {
        h.screen->setShowSearch(search);
        h.screen->setShowContents(!search);
        EXPECT_FALSE(h.offersListening(body));
        h.accessibleListen(body);
        EXPECT_EQ(h.commands(), "") << (search ? "find open" : "contents open");
    }
    h.screen->setShowContents(false);
    EXPECT_TRUE(h.offersListening(body));
    EXPECT_TRUE(h.posts.isEmpty());
}

TEST(ReaderRows, HighlightingShowsTheHighlightAndTheSamePassageTwiceChangesNothing)
{
    RowsHarness h;
    h.open();
    const TextRange words = h.rangeOf(body, QStringLiteral("an hour"));
    h.select(body, words);
    h.row(body).highlightSelection();
    ASSERT_EQ(h.screen->state().highlights.size(), 1);
    EXPECT_EQ(h.screen->state().highlights.first().sourceText, QStringLiteral("an hour"));
    // The highlight is saved as a range of the page; this converts it back to the block's own
    // offsets, which must equal the range first selected.
    const auto shown = h.screen->session().blockHighlights(h.block(body));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().location, words.location);
    EXPECT_EQ(shown.first().length, words.length);
    const QByteArray once = h.fileBytes();
    ASSERT_FALSE(once.isEmpty());

    h.row(body).highlightSelection();
    EXPECT_EQ(h.screen->state().highlights.size(), 1);
    // Equal bytes also rule out replacing the highlight with a fresh one, which would carry a new
    // id.
    EXPECT_EQ(h.fileBytes(), once);
    EXPECT_FALSE(h.store.message());
}

TEST(ReaderRows, StoreRefusalsShowTheirMessageAndChangeNothing)
{
    RowsHarness h;
    // 2000 saved highlights, one character each.
    QList<ReaderHighlight> full;
    const SourcePage& page = h.page(body);
    // The location wraps round the page with the remainder, so a page with fewer than 2000 visible
    // characters still fills the list, with some characters highlighted more than once under
    // different ids. Blank characters are skipped, since a highlight needs visible text.
    for (qint64 location = 0; full.size() < ReaderHighlightStore::maximumHighlights; ++location) {
        const qint64 at = location % page.canonicalText.size();
        if (page.canonicalText.at(at).isSpace())
            continue;
        full << ReaderHighlight{QUuid::createUuid(),
                                h.book.book.id,
                                page.pageIndex,
                                SourceRange{at, 1},
                                page.canonicalText.mid(at, 1),
                                QDateTime::currentDateTimeUtc()};
    }
    // Saved before open(), so the screen starts with a full list.
    ASSERT_TRUE(h.highlights.save(full, h.book.book.id));
    h.open();
    ASSERT_EQ(h.screen->state().highlights.size(), 2000);
    const QByteArray before = h.fileBytes();

    h.select(body, h.rangeOf(body, QStringLiteral("lamp was lit")));
    h.row(body).highlightSelection();
    EXPECT_EQ(h.store.message(), limitReached);
    EXPECT_EQ(h.screen->state().highlights.size(), 2000);
    EXPECT_EQ(h.fileBytes(), before);

    // A selection of a space only: the page's text there is blank.
    ASSERT_TRUE(h.highlights.save({}, h.book.book.id));
    // Clears the limit message so the next check sees the new refusal. The file was emptied just
    // before, so the limit cannot be the cause this time.
    h.store.setMessage(std::nullopt);
    const qsizetype space = h.block(body).text.indexOf(u' ');
    h.select(body, TextRange{space, 1});
    h.row(body).highlightSelection();
    EXPECT_EQ(h.store.message(), invalidSelection);
}

TEST(ReaderRows, RemovingTakesEveryTouchedHighlightWholeAndNothingElse)
{
    RowsHarness h;
    h.open();
    // Three separate highlights in one paragraph: two for the coming selection to touch in part,
    // and one outside it.
    for (const QString& words : {QStringLiteral("lamp"), QStringLiteral("hour before"), QStringLiteral("forty")}) {
        h.select(body, h.rangeOf(body, words));
        h.row(body).highlightSelection();
    }
    ASSERT_EQ(h.screen->state().highlights.size(), 3);

    // From inside "lamp" to inside "hour": both go, "forty" stays.
    const TextRange lamp = h.rangeOf(body, QStringLiteral("lamp"));
    const TextRange hour = h.rangeOf(body, QStringLiteral("hour"));
    // The selection starts two characters into "lamp" and ends two into "hour". With "lamp" at 10
    // and "hour" at 30 it covers 12 to 32, a length of 20. Both highlights are cut by it, and both
    // must go whole instead of being trimmed.
    h.select(body, TextRange{lamp.location + 2, hour.location + 2 - (lamp.location + 2)});
    h.row(body).removeSelectionHighlight();
    ASSERT_EQ(h.screen->state().highlights.size(), 1);
    EXPECT_EQ(h.screen->state().highlights.first().sourceText, QStringLiteral("forty"));

    // Touching none: no change, no message, the file untouched.
    const QByteArray before = h.fileBytes();
    h.select(body, h.rangeOf(body, QStringLiteral("sunset")));
    h.row(body).removeSelectionHighlight();
    EXPECT_EQ(h.screen->state().highlights.size(), 1);
    EXPECT_EQ(h.fileBytes(), before);
    EXPECT_FALSE(h.store.message());
}

TEST(ReaderRows, StaleOrCharacterCuttingHighlightsAreNeitherShownNorRemovable)
{
    // The opening paragraph spells "évening" with a combining accent, in the block and the page.
    FixtureBook book = makeFixtureBook(24);
    // The fixture's presentation is shared and read-only, so the edit is made on a copy.
    auto presentation = std::make_shared<ReaderPresentation>(*book.presentation);
    ReaderBlock& paragraph = presentation->blocks[body];
    const qsizetype inBlock = paragraph.text.indexOf(QStringLiteral("ev"));
    ASSERT_GE(inBlock, 0);
    // Two UTF-16 units replace two, a letter and its combining accent, so later offsets in the
    // block keep their meaning. The page's text gets the same edit below, because highlights are
    // matched against it.
    paragraph.text.replace(inBlock, 2, QStringLiteral("e\u0301"));
    book.plan.sourcePages[paragraph.pageIndex].canonicalText.replace(paragraph.sourceRange.location + inBlock, 2,
                                                                     QStringLiteral("e\u0301"));
    book.presentation = presentation;

    // The harness copies the book, so the edits have to be complete before it is built.
    RowsHarness h(book);
    const SourcePage& page = h.page(body);
    const qint64 accent = h.block(body).sourceRange.location + inBlock;
    ReaderHighlight stale = h.savedOver(body, QStringLiteral("lamp"));
    // The range still covers "lamp" on the page, but the stored text differs by one letter, which
    // is enough to make the highlight stale.
    stale.sourceText = QStringLiteral("lump");
    // Its stored text matches the page, yet it ends after the first of two units, between the
    // letter and its accent. That boundary alone must keep it from being shown.
    const ReaderHighlight cutting{QUuid::createUuid(),    h.book.book.id,      page.pageIndex,
                                  SourceRange{accent, 1}, QStringLiteral("e"), QDateTime::currentDateTimeUtc()};
    const ReaderHighlight whole{QUuid::createUuid(),
                                h.book.book.id,
                                page.pageIndex,
                                SourceRange{accent, 2},
                                QStringLiteral("e\u0301"),
                                QDateTime::currentDateTimeUtc()};
    ASSERT_TRUE(h.highlights.save({stale, cutting, whole}, h.book.book.id));
    h.open();

    const auto shown = h.screen->session().blockHighlights(h.block(body));
    ASSERT_EQ(shown.size(), 1) << "only the whole accented letter";
    EXPECT_EQ(shown.first().location, inBlock);
    EXPECT_EQ(shown.first().length, 2);

    // The selection runs over the range of the cutting highlight as well as the whole one. Just
    // the whole one may go; the other two stay in the state, in their saved order, though they are
    // not shown.
    h.select(body, TextRange{0, inBlock + 2});
    h.row(body).removeSelectionHighlight();
    ASSERT_EQ(h.screen->state().highlights.size(), 2);
    EXPECT_EQ(h.screen->state().highlights.at(0).id, stale.id);
    EXPECT_EQ(h.screen->state().highlights.at(1).id, cutting.id);
}

TEST(ReaderRows, AHighlightAcrossTwoBlocksShowsInEachOverItsPart)
{
    RowsHarness h;
    const QString& first = h.block(body).text;
    const SourcePage& page = h.page(body);
    // Begins ten characters before the end of the first block and ends twelve into the next. If
    // the first block has 200 characters and starts at page offset 50, start is 240, and the block
    // must show 190 to 200 in its own offsets.
    const qint64 start = h.block(body).sourceRange.location + first.size() - 10;
    const qint64 end = h.block(nextBody).sourceRange.location + 12;
    const ReaderHighlight across{QUuid::createUuid(),
                                 h.book.book.id,
                                 page.pageIndex,
                                 SourceRange{start, end - start},
                                 page.canonicalText.mid(start, end - start),
                                 QDateTime::currentDateTimeUtc()};
    ASSERT_TRUE(h.highlights.save({across}, h.book.book.id));
    h.open();
    const auto inFirst = h.screen->session().blockHighlights(h.block(body));
    const auto inNext = h.screen->session().blockHighlights(h.block(nextBody));
    ASSERT_EQ(inFirst.size(), 1);
    ASSERT_EQ(inNext.size(), 1);
    EXPECT_EQ(inFirst.first().location, first.size() - 10);
    EXPECT_EQ(inFirst.first().end(), first.size());
    EXPECT_EQ(inNext.first().location, 0);
    EXPECT_EQ(inNext.first().length, 12);
}

TEST(ReaderRows, AFailingWriteKeepsHighlightsAndFileAndShowsTheErrorsText)
{
    RowsHarness h;
    h.open();
    h.select(body, h.rangeOf(body, QStringLiteral("lamp")));
    h.row(body).highlightSelection();
    ASSERT_EQ(h.screen->state().highlights.size(), 1);
    const QByteArray before = h.fileBytes();

    // The same folder through operations that cannot rename the new file into place.
    FailingRename failing;
    // Uses the same directory, so it works on the highlight already saved there, but a new version
    // of the file cannot take the old one's place.
    ReaderHighlightStore broken(h.highlights.directory(), failing);
    h.store.highlightStore = &broken;
    h.select(body, h.rangeOf(body, QStringLiteral("sunset")));
    h.row(body).highlightSelection();
    ASSERT_TRUE(h.store.message());
    EXPECT_FALSE(h.store.message()->isEmpty());
    // The message must be neither of the two fixed refusals, so a failed write is not reported as
    // a bad selection or a full book.
    EXPECT_NE(*h.store.message(), invalidSelection);
    EXPECT_NE(*h.store.message(), limitReached);
    EXPECT_EQ(h.screen->state().highlights.size(), 1);
    EXPECT_EQ(h.fileBytes(), before);
    // The broken store is declared after the harness and so is destroyed first; the pointer is put
    // back before the harness takes down its screen.
    h.store.highlightStore = &h.highlights;
}

TEST(ReaderRows, ListeningMovesThePlayerStartsItWhenIdleFollowsAndSavesOnce)
{
    struct Case {
        const char* name;
        PlaybackState state;
        std::function<void(RowsHarness&)> listen;
        // What must follow the jump in the command string: nothing when the player is already
        // playing, ",play" when it is paused or stopped.
        std::string extra;
    };
    const Case cases[] = {
        {"playing, from the menu", PlaybackState::playing, [](RowsHarness& h) { h.row(body).listenFromPassage(); }, ""},
        {"paused, from the accessibility action", PlaybackState::paused,
         [](RowsHarness& h) { h.accessibleListen(body); }, ",play"},
        {"stopped, from the menu", PlaybackState::stopped, [](RowsHarness& h) { h.row(body).listenFromPassage(); },
         ",play"},
    };
    for (const Case& c : cases) {
        RowsHarness h;
        h.open();
        h.store.fakePlayer().setState(c.state);
        // Stands for a reader who has scrolled away, so that the follow check below tests what
        // listening does from that state.
        h.screen->follow().intentionalScroll();
        // This is the store's own command list, separate from the player's; clearing it makes the
        // count of saves below belong to the listen.
        h.store.commands.clear();
        c.listen(h);
        EXPECT_EQ(h.commands(), h.jumpTo(body) + c.extra) << c.name;
        EXPECT_EQ(h.posts, QList<qsizetype>{0}) << c.name << ": posted once, before the jump";
        EXPECT_TRUE(h.screen->follow().followsPlayback()) << c.name;
        EXPECT_EQ(h.store.commands.count(QStringLiteral("save")), 1) << c.name;
    }
}

TEST(ReaderRows, AnotherBookBetweenAClickAndItsListenDropsTheListen)
{
    RowsHarness h;
    h.open();
    DesktopSelectableText& view = h.row(body);
    QWidget* window = h.screen->window();
    // The point is given in the window's coordinates because the events go to the native window,
    // from where Qt delivers them to the row as it would a real click.
    const QPointF at = QPointF(view.viewport()->mapTo(window, QPoint(30, 12)));
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(window->windowHandle(), &press);
    h.clock.advance(0.1);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(window->windowHandle(), &release);
    // Without this check the test could pass because the click never asked for listening at all.
    ASSERT_TRUE(view.hasPendingListening());

    FixtureBook other = makeFixtureBook(24);
    // The blocks are made in the same way as the first book's; the new id marks this as another
    // book.
    other.book.id = QUuid::createUuid();
    other.book.displayName = QStringLiteral("Another Book");
    h.store.setActiveBook(other.book);
    // Real time, not the manual clock: the event loop runs long enough for the delayed listen to
    // come due, and the player must still have received no command.
    QTest::qWait(80);
    EXPECT_EQ(h.commands(), "");
}

} // namespace
} // namespace lumavoce
