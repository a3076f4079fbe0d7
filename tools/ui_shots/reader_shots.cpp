// The reader's screens from the fixture book on fake store and player: block views in every
// role with colour runs, a highlight, the spoken band, a selection and the context menu; the
// reader screen with its toolbar, banner and page in its states; the following states of the
// page.

#include "shot_registry.h"

#include "library/appearance/theme_colors.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/reader/desktop_selectable_text.h"
#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/built_fixture_book.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

// Builds reader widgets from fixture books and registers each as a named shot with a size, a
// builder, an optional step that acts on the built window, and a closing number. The builders fill
// a fake store and player and return the window. Steps that go through readerOf settle events
// first, because rows and scroll ranges exist only after layout, then move the player, the scroll
// bar or a selection. Those steps work only on windows made from ReaderWindow, so addReaderShots
// must pair builder and step accordingly.
void settleEvents()
{
    // Eight passes without sleeping: queued work gets done, and so does work it queues for a later
    // pass, but a timer set further ahead than the loop takes does not fire here.
    for (int turn = 0; turn < 8; ++turn)
        QApplication::processEvents();
}

// A highlight over `text` inside block `index` of the book.
ReaderHighlight highlightIn(const FixtureBook& book, qsizetype index, const QString& text)
{
    const ReaderBlock& block = book.presentation->blocks.at(index);
    const SourcePage& page = book.plan.sourcePages.at(block.pageIndex);
    // The search begins at the block's own start, so an earlier occurrence on the same page is
    // passed over. It has no end limit: the text must occur in this block, or the result is a
    // later place on the page, or -1.
    const qint64 location = page.canonicalText.indexOf(text, block.sourceRange.location);
    // The range counts in the page's canonical text, not in the block: a block starting at 200
    // with the words 15 characters in gives location 215.
    return ReaderHighlight{QUuid::createUuid(),
                           book.book.id,
                           block.pageIndex,
                           SourceRange{location, text.size()},
                           text,
                           QDateTime::currentDateTimeUtc()};
}

// The segment of a block that starts on its second line or later, for a band below the first.
qint64 laterSegment(const ReaderBlock& block)
{
    // The cap keeps the result within the block: segments 5 to 7 give 6, a block of the single
    // segment 5 gives 5.
    return std::min(block.endSegmentIndex, block.startSegmentIndex + 1);
}

// The reader screen with its own fake store, notification centre and activity; the screen goes
// first when the window closes, since it observes the others.
class ReaderWindow final : public QWidget {
public:
    // The shots index blocks up to 160, so the default book must reach beyond that.
    explicit ReaderWindow(int blocks = 300)
        : fixture(testing::makeBuiltFixtureBook(blocks))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        store.setShowsReader(true);
        store.setReaderFontPercent(90);
        // The screen is built before a book is open and keeps to the store given here; open()
        // hands over the book later, or a shot leaves it out.
        screen = new DesktopReaderScreen(store, notifications, activity, ViewClock::system(), this);
        layout->addWidget(screen);
    }
    // Members are destroyed before the QWidget base deletes its children, so without this line the
    // screen would outlive the store it works on. Deleting it here also takes it off the child
    // list, so it is not deleted twice.
    ~ReaderWindow() override { delete screen; }

    // The book open, playing segment `segment` at `offset` seconds of 4.
    void open(qint64 segment, double offset = 0.3)
    {
        // The player gets its plan, segment and playing state before the store gets the book and,
        // last, the presentation, so the spoken place is already known when the blocks arrive.
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(fixture.plan);
        player.setSegmentIndex(segment);
        player.setCurrentSegmentDuration(4);
        // Seconds into the segment, not a fraction: 1.2 of the 4 set above is three tenths of the
        // way through.
        player.setSegmentOffset(offset);
        player.setState(PlaybackState::playing);
        store.setActiveBook(fixture.book);
        store.setReaderPresentation(fixture.presentation);
    }

    FixtureBook fixture;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    // A child of this window, yet deleted by the destructor above rather than left to the base
    // class.
    DesktopReaderScreen* screen = nullptr;
};

// With `open` false the store keeps showing the reader but has no book and no presentation, which
// is what the waiting states need. The banner is independent of that.
std::unique_ptr<QWidget> readerWith(int percent, bool banner, bool open = true)
{
    auto window = std::make_unique<ReaderWindow>();
    if (open) {
        const ReaderBlock& body = window->fixture.presentation->blocks.at(7);
        // Highlights are written straight into the store's field, so they go in before open()
        // delivers the presentation. They sit in blocks 8 and 10, clear of the spoken block 7.
        window->store.highlights = {highlightIn(window->fixture, 8, QStringLiteral("brass key")),
                                    highlightIn(window->fixture, 10, QStringLiteral("patient hum"))};
        window->open(laterSegment(body), 1.2);
    }
    // Replaces the 90 percent the constructor set.
    window->store.setReaderFontPercent(percent);
    if (banner) {
        window->store.hasNeuralEngine = true;
        window->store.fakePlayer().setFallbackNotice(
            QStringLiteral("Neural speech stopped on page 3, so reading continues with the system voice."));
    }
    return window;
}

// The cast is unchecked: the window must come from readerWith, middleOfBook or another
// ReaderWindow. The plain widget of blockColumn would be undefined behaviour here.
ReaderWindow& readerOf(QWidget& window)
{
    return static_cast<ReaderWindow&>(window);
}

// The page scrolled to a middle block that is being spoken, with "Return to audio" after a
// deliberate scroll.
std::unique_ptr<QWidget> middleOfBook(int percent)
{
    auto window = std::make_unique<ReaderWindow>();
    const ReaderBlock& body = window->fixture.presentation->blocks.at(150);
    window->store.highlights = {highlightIn(window->fixture, 150, QStringLiteral("twice")),
                                highlightIn(window->fixture, 151, QStringLiteral("grey to silver"))};
    // Set before open(), so the book is opened at its final text size.
    window->store.setReaderFontPercent(percent);
    window->open(laterSegment(body), 1.2);
    return window;
}

// The first settling lets the page reach the spoken block, so the scroll bar has its range and
// value before it is moved.
void detachAboveSpoken(QWidget& window)
{
    ReaderWindow& reader = readerOf(window);
    settleEvents();
    // Following is let go before the bar moves; otherwise the page could be drawn back to the
    // spoken block.
    reader.screen->follow().intentionalScroll();
    QScrollBar* bar = reader.screen->page().verticalScrollBar();
    // Relative to where the page came to rest; the scroll bar limits the value to its range.
    bar->setValue(bar->value() - 120);
    settleEvents();
}

// Selects in block 151, right after the spoken block 150, and then sends playback to block 160, so
// the selection is in place before the spoken line leaves.
void selectInNextBlock(QWidget& window)
{
    ReaderWindow& reader = readerOf(window);
    settleEvents();
    const auto& blocks = reader.fixture.presentation->blocks;
    // Without a row for the block the selection is skipped, and playback still moves on.
    if (auto* view = reader.screen->page().row(blocks.at(151).id)) {
        QTextCursor cursor(view->document());
        cursor.setPosition(4);
        // The anchor stays at 4 while the position goes to 40, which selects 36 characters; the
        // block must be at least that long.
        cursor.setPosition(40, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
    settleEvents();
    // Playback moves on to the next block while the selection holds the view.
    reader.store.fakePlayer().setSegmentIndex(blocks.at(160).startSegmentIndex);
    settleEvents();
}

void followOn(QWidget& window)
{
    ReaderWindow& reader = readerOf(window);
    settleEvents();
    // Playback reaches a block lower down; the page follows.
    const auto& blocks = reader.fixture.presentation->blocks;
    FakePlayerModel& player = reader.store.fakePlayer();
    // Blocks 151 to 153 are taken one at a time, with events settled after each, so the page
    // follows in steps from block 150 instead of in one jump.
    for (qsizetype index = 151; index <= 153; ++index) {
        player.setSegmentIndex(laterSegment(blocks.at(index)));
        player.setSegmentOffset(2.0);
        settleEvents();
    }
}

// Title, heading, subtitle, list and body blocks side by side, each in its own view.
std::unique_ptr<QWidget> blockColumn(const ShotEnvironment& environment)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, readerBackgroundColor(environment.isDark()));
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(46, 30, 46, 30);
    layout->setSpacing(22);
    const FixtureBook book = testing::makeBuiltFixtureBook(24);
    const auto& blocks = book.presentation->blocks;
    const qsizetype picks[] = {0, 1, 2, 3, 4, 5};
    for (const qsizetype index : picks) {
        const ReaderBlock& block = blocks.at(index);
        auto* view = new DesktopSelectableText(window.get());
        view->setObjectName(block.id);
        DesktopTextViewInput input{block, 18, std::nullopt, {}, true, environment.isDark(), {}};
        // Only this block carries a band and a highlight; the other five show their role plain.
        if (index == 3) {
            // The band on the second line, a highlight on the first.
            input.spokenOffset = 75;
            // The offset counts in the block's own text, unlike the page range of highlightIn; 11
            // is the length of "hour before".
            input.highlights = {TextRange{block.text.indexOf(QStringLiteral("hour before")), 11}};
        }
        // Measured with the same font size 18 and width 600 that the view gets, so the text fits
        // its fixed height; a block that yields no height gets 40.
        const auto height = DesktopSelectableText::measuredHeight(block, 18, 600);
        view->setFixedSize(600, height.value_or(40));
        view->apply(input, nullptr);
        layout->addWidget(view);
    }
    layout->addStretch();
    return window;
}

// Children are found in the order they were created, so the fifth view is block 4. The size test
// covers a window with fewer views.
void selectAndOpenMenu(QWidget& window)
{
    const auto views = window.findChildren<DesktopSelectableText*>();
    DesktopSelectableText* body = views.size() > 4 ? views.at(4) : nullptr;
    if (!body)
        return;
    QTextCursor cursor(body->document());
    cursor.setPosition(14);
    cursor.setPosition(38, QTextCursor::KeepAnchor);
    body->setTextCursor(cursor);
    QMenu* menu = body->buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu closes with the window and, by the attribute above, then deletes itself. As the
    // connection's receiver it also ends the connection if it goes first.
    QObject::connect(&window, &QObject::destroyed, menu, &QMenu::close);
    const QRect start = body->cursorRect(cursor);
    // cursorRect is in viewport coordinates, hence the mapping through the viewport. popup()
    // returns at once, where exec() would block the shot.
    menu->popup(body->viewport()->mapToGlobal(start.bottomRight() + QPoint(6, 6)));
}

void addReaderShots(ShotRegistry& registry)
{
    const QSize library(1180, 790);
    // The width holds the 600 wide views with their two margins of 46, 692 in all.
    registry.add({QStringLiteral("reader-block"), QStringLiteral("roles-band-menu"), QSize(700, 760), blockColumn,
                  selectAndOpenMenu, 120});
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("book-90"),
                  library,
                  [](const ShotEnvironment&) { return readerWith(90, true); },
                  {},
                  150});
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("book-70"),
                  library,
                  [](const ShotEnvironment&) { return readerWith(70, false); },
                  {},
                  150});
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("book-160"),
                  library,
                  [](const ShotEnvironment&) { return readerWith(160, false); },
                  {},
                  150});
    // The notices a book's language or voice brings: a language no voice of this build reads (no
    // retry: no neural voice reads it either), a language that needs a choice, and the natural
    // voice missing while the system voice reads (with the retry).
    const struct {
        // Doubles as the shot's name; it is read as Latin-1, so it stays plain ASCII.
        const char* state;
        const char* notice;
        bool neural;
    } notices[] = {
        {"notice-unreadable-language",
         "The system voice cannot read Japanese text. No Japanese voice is included in this build.", false},
        {"notice-language-choice",
         "This book's language information needs a choice. Open Settings \u2192 Reading \u2192 Book language.", false},
        {"notice-natural-voice-missing",
         "The natural voice is not installed. To get it, run scripts/setup --neural-voice in Lumavoce's source folder "
         "and build again. Until then, the system voice reads.",
         true},
    };
    for (const auto& notice : notices) {
        // The notice is read as UTF-8 because one of the texts holds arrows, which Latin-1 would
        // garble.
        const QString text = QString::fromUtf8(notice.notice);
        const bool neural = notice.neural;
        registry.add({QStringLiteral("reader"),
                      QString::fromLatin1(notice.state),
                      library,
                      [text, neural](const ShotEnvironment&) {
                          // Built without the banner, since the notice and the engine flag are set
                          // here from the copies the lambda holds; the array is gone once this
                          // function returns.
                          auto window = readerWith(90, false);
                          readerOf(*window).store.hasNeuralEngine = neural;
                          readerOf(*window).store.fakePlayer().setFallbackNotice(text);
                          return window;
                      },
                      {},
                      150});
    }
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("opening"),
                  library,
                  [](const ShotEnvironment&) { return readerWith(90, false, false); },
                  {},
                  50});
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("preparing"),
                  library,
                  [](const ShotEnvironment&) {
                      auto window = readerWith(90, false, false);
                      readerOf(*window).store.setIsImporting(true);
                      return window;
                  },
                  {},
                  50});
    registry.add({QStringLiteral("reader"),
                  QStringLiteral("zero-blocks"),
                  library,
                  [](const ShotEnvironment&) {
                      auto window = std::make_unique<ReaderWindow>();
                      window->store.setActiveBook(window->fixture.book);
                      // An empty presentation, not a missing one: the book counts as prepared and
                      // simply has no blocks, unlike in "opening".
                      window->store.setReaderPresentation(std::make_shared<ReaderPresentation>());
                      return std::unique_ptr<QWidget>(std::move(window));
                  },
                  {},
                  50});
    registry.add({QStringLiteral("reader-page"), QStringLiteral("middle-detached-90"), library,
                  [](const ShotEnvironment&) { return middleOfBook(90); }, detachAboveSpoken, 150});
    registry.add({QStringLiteral("reader-page"),
                  QStringLiteral("middle-70"),
                  library,
                  [](const ShotEnvironment&) { return middleOfBook(70); },
                  {},
                  150});
    registry.add({QStringLiteral("reader-page"),
                  QStringLiteral("middle-160"),
                  library,
                  [](const ShotEnvironment&) { return middleOfBook(160); },
                  {},
                  150});
    registry.add({QStringLiteral("reader-follow"), QStringLiteral("after-follow-scroll"), library,
                  [](const ShotEnvironment&) { return middleOfBook(100); }, followOn, 400});
    registry.add({QStringLiteral("reader-follow"), QStringLiteral("held-by-selection"), library,
                  [](const ShotEnvironment&) { return middleOfBook(100); }, selectInNextBlock, 150});
}

// Set up with the program's other statics, before a QApplication exists. addReaderShots itself
// makes no widget, only functions that do.
const ShotGroup readerShots("reader", addReaderShots);

} // namespace

} // namespace lumavoce::shots
