// Click-to-listen through the real reader screen: presses, releases, wheels and keys are sent to
// the window's QWindow, as the platform delivers them, so the scroll-intent observer and the
// block views see them in their real order. A listen shows as the player's "jump"/"play".

#include "views/reader/desktop_reader_screen.h"
#include "views/reader/desktop_scroll_intent_observer.h"

#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <memory>

namespace lumavoce {
namespace {

constexpr double listenDelay = 0.03;

struct ClickHarness {
    ClickHarness()
        : book(makeFixtureBook(24))
    {
        store.setShowsReader(true);
        screen = std::make_unique<DesktopReaderScreen>(store, notifications, activity, clock);
        screen->page().listenDelay = listenDelay;
        screen->resize(1000, 760);
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(book.plan);
        player.setCurrentSegmentDuration(4);
        store.setActiveBook(book.book);
        store.setReaderPresentation(book.presentation);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        settle();
    }

    // Past the quiet time of the load's recorded scroll; forget the commands so far.
    void settle()
    {
        QTest::qWait(int(listenDelay * 1000) * 3);
        clock.advance(1);
        store.fakePlayer().commands.clear();
    }

    const ReaderBlock& block(qsizetype index) const { return book.presentation->blocks.at(index); }
    DesktopSelectableText& row(qsizetype index)
    {
        DesktopSelectableText* view = screen->page().row(block(index).id);
        EXPECT_NE(view, nullptr) << index;
        return *view;
    }
    // A point on the first line of a block's text, in its viewport.
    QPointF onText(qsizetype index) { return QPointF(30, row(index).viewport()->height() > 20 ? 12 : 4); }

    void mouse(QEvent::Type type, DesktopSelectableText& view, QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* window = screen->window();
        const QPointF inWindow = QPointF(view.viewport()->mapTo(window, QPoint(0, 0))) + at;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, inWindow, window->mapToGlobal(inWindow), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(window->windowHandle(), &event);
    }
    // Press, hold for `hold` seconds, release `moved` away.
    void click(qsizetype index, double hold = 0.1, QPointF moved = {}, Qt::KeyboardModifiers modifiers = {})
    {
        DesktopSelectableText& view = row(index);
        const QPointF at = onText(index);
        mouse(QEvent::MouseButtonPress, view, at, modifiers);
        clock.advance(hold);
        mouse(QEvent::MouseButtonRelease, view, at + moved, modifiers);
    }
    // One notch up by default: the page is at its top, so the rows stay where they are.
    void wheel(QPointF inWindow, QPoint angle = QPoint(0, 120))
    {
        QWidget* window = screen->window();
        QWheelEvent event(inWindow, window->mapToGlobal(inWindow), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->windowHandle(), &event);
    }
    // In the page's left margin, beside the rows: a synthetic wheel event does not travel on
    // from a row to the page as the platform's own does.
    QPointF overPage() const
    {
        const DesktopReaderPage& page = screen->page();
        return QPointF(page.viewport()->mapTo(screen->window(), QPoint(20, 200)));
    }
    // Lets a scheduled listen fall due, then answers the player's commands.
    // Lets a scheduled listen fall due, then answers the player's commands; the player is
    // stopped again for the next click.
    std::string afterTheInterval()
    {
        QTest::qWait(int(listenDelay * 1000) * 4);
        store.fakePlayer().setState(PlaybackState::stopped);
        return std::exchange(store.fakePlayer().commands, {}).join(QStringLiteral(", ")).toStdString();
    }
    std::string listenedFrom(qsizetype index) const
    {
        return QStringLiteral("jump %1, play").arg(block(index).startSegmentIndex).toStdString();
    }

    FixtureBook book;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    ManualViewClock clock;
    std::unique_ptr<DesktopReaderScreen> screen;
};

// The first body paragraph of the fixture book (after title, subtitle and heading).
constexpr qsizetype body = 3;

TEST(ParagraphClickToListen, APlainClickListensOnceAfterTheIntervalAndOnlyThen)
{
    ClickHarness h;
    h.click(body);
    EXPECT_TRUE(h.row(body).hasPendingListening());
    EXPECT_TRUE(h.store.fakePlayer().commands.empty()) << "nothing before the interval";
    EXPECT_EQ(h.afterTheInterval(), h.listenedFrom(body));
    EXPECT_TRUE(h.afterTheInterval().empty()) << "a click listens once";
}

TEST(ParagraphClickToListen, HoldMovementAndModifiersDecide)
{
    struct Case {
        const char* name;
        double hold;
        QPointF moved;
        Qt::KeyboardModifiers modifiers;
        bool listens;
    };
    const Case cases[] = {
        {"released after 0.5 s", 0.5, {}, {}, true},
        {"released after 0.51 s", 0.51, {}, {}, false},
        {"released 4 px away", 0.1, {4, 0}, {}, true},
        // Qt hands widgets whole pixels; the 4.01 edge is the pure intent's to test.
        {"released 5 px away", 0.1, {3, 4}, {}, false},
        {"Shift", 0.1, {}, Qt::ShiftModifier, false},
        {"Ctrl", 0.1, {}, Qt::ControlModifier, false},
        {"Alt", 0.1, {}, Qt::AltModifier, false},
        {"Meta", 0.1, {}, Qt::MetaModifier, false},
        // Caps Lock is no modifier to Qt; the keypad flag is no modifier key either.
        {"keypad flag", 0.1, {}, Qt::KeypadModifier, true},
    };
    ClickHarness h;
    for (const Case& c : cases) {
        h.click(body, c.hold, c.moved, c.modifiers);
        EXPECT_EQ(h.afterTheInterval(), c.listens ? h.listenedFrom(body) : std::string()) << c.name;
        h.clock.advance(1);
    }
}

TEST(ParagraphClickToListen, AWanderingPressBackAtItsOriginDoesNotListen)
{
    ClickHarness h;
    DesktopSelectableText& view = h.row(body);
    const QPointF at = h.onText(body);
    h.mouse(QEvent::MouseButtonPress, view, at);
    h.mouse(QEvent::MouseMove, view, at + QPointF(3, 0));
    h.mouse(QEvent::MouseMove, view, at + QPointF(-3, 0));
    h.mouse(QEvent::MouseMove, view, at + QPointF(0, 3)); // 6 + 4.24 px of path
    h.mouse(QEvent::MouseButtonRelease, view, at);
    EXPECT_TRUE(h.afterTheInterval().empty());
}

TEST(ParagraphClickToListen, DoubleAndTripleClicksNeverListen)
{
    ClickHarness h;
    DesktopSelectableText& view = h.row(body);
    const QPointF at = h.onText(body);
    h.click(body);
    h.mouse(QEvent::MouseButtonPress, view, at);
    h.mouse(QEvent::MouseButtonDblClick, view, at);
    h.mouse(QEvent::MouseButtonRelease, view, at);
    EXPECT_TRUE(h.afterTheInterval().empty()) << "double click";
    EXPECT_TRUE(view.textCursor().hasSelection()) << "the word is selected as usual";

    h.clock.advance(1);
    view.setTextCursor(QTextCursor(view.document()));
    h.click(body);
    h.mouse(QEvent::MouseButtonPress, view, at);
    h.mouse(QEvent::MouseButtonDblClick, view, at);
    h.mouse(QEvent::MouseButtonRelease, view, at);
    h.clock.advance(0.05);
    h.mouse(QEvent::MouseButtonPress, view, at);
    h.mouse(QEvent::MouseButtonRelease, view, at);
    EXPECT_TRUE(h.afterTheInterval().empty()) << "triple click";
}

TEST(ParagraphClickToListen, ASelectionASilentBlockOrAnOpenPanelRejectThePress)
{
    ClickHarness h;
    h.row(body).selectAll();
    h.click(body);
    EXPECT_TRUE(h.afterTheInterval().empty()) << "a selection at the press";

    qsizetype silent = -1;
    for (qsizetype index = 0; index < h.book.presentation->blocks.size(); ++index)
        if (h.block(index).isSilent())
            silent = index;
    ASSERT_GE(silent, 0);
    h.screen->page().scroll(ScrollCommand{h.block(silent).id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
    QApplication::processEvents();
    h.clock.advance(1);
    h.click(silent);
    EXPECT_TRUE(h.afterTheInterval().empty()) << "a block without speech";
    h.screen->page().scroll(ScrollCommand{h.block(0).id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
    QApplication::processEvents();

    for (const bool search : {true, false}) {
        h.screen->setShowSearch(search);
        h.screen->setShowContents(!search);
        h.clock.advance(1);
        h.click(body);
        EXPECT_TRUE(h.afterTheInterval().empty()) << (search ? "find open" : "contents open");
    }
}

TEST(ParagraphClickToListen, APressSoonAfterAWheelOrAWheelBeforeTheListenDropsIt)
{
    ClickHarness h;
    h.wheel(h.overPage());
    h.clock.advance(0.34);
    h.click(body, 0);
    EXPECT_TRUE(h.afterTheInterval().empty()) << "0.34 s after a scroll";

    h.wheel(h.overPage());
    h.clock.advance(0.35);
    h.click(body, 0);
    EXPECT_EQ(h.afterTheInterval(), h.listenedFrom(body)) << "0.35 s after a scroll";

    h.clock.advance(1);
    h.click(body);
    h.wheel(h.overPage());
    EXPECT_TRUE(h.afterTheInterval().empty()) << "a scroll before the listen";
}

TEST(ParagraphClickToListen, AnythingElseDuringTheIntervalDropsTheListen)
{
    ClickHarness h;
    const std::pair<const char*, std::function<void()>> interventions[] = {
        {"application inactive", [&] { h.activity.resignActive(); }},
        {"window lost the keyboard", [&] { h.activity.resignKeyWindow(); }},
        {"keyboard playback intent", [&] { h.notifications.post(DesktopNotifications::playbackKeyboardIntent); }},
        {"a key",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QApplication::sendEvent(h.screen->windowHandle(), &key);
         }},
        {"a press on the toolbar",
         [&] {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), h.screen->mapToGlobal(QPointF(10, 10)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(h.screen->windowHandle(), &press);
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), h.screen->mapToGlobal(QPointF(10, 10)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(h.screen->windowHandle(), &release);
         }},
        {"a menu in another block", [&] { delete h.row(body + 1).buildContextMenu(); }},
        {"a selection", [&] { h.row(body).selectAll(); }},
        {"the row hidden", [&] { h.row(body).hide(); }},
    };
    for (const auto& [name, intervene] : interventions) {
        h.click(body);
        intervene();
        EXPECT_TRUE(h.afterTheInterval().empty()) << name;
        h.activity.becomeActive();
        h.row(body).show();
        h.row(body).setTextCursor(QTextCursor(h.row(body).document()));
        h.clock.advance(1);
    }
    // The same harness still listens afterwards.
    h.click(body);
    EXPECT_EQ(h.afterTheInterval(), h.listenedFrom(body));
}

TEST(ParagraphClickToListen, AnInactiveWindowAtTheListenDropsIt)
{
    ClickHarness h;
    QWidget other;
    other.resize(200, 200);
    h.click(body);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(h.afterTheInterval().empty());
}

TEST(ParagraphClickToListen, OfTwoQuickClicksInTwoBlocksOnlyTheSecondListens)
{
    ClickHarness h;
    h.click(body);
    h.clock.advance(0.05);
    h.click(body + 1);
    EXPECT_EQ(h.afterTheInterval(), h.listenedFrom(body + 1));
}

TEST(ParagraphClickToListen, WheelsOverThePageRecordAScrollScrollItAndDetachOnlyWhenDeliberate)
{
    ClickHarness h;
    const DesktopReaderClickGate& gate = h.screen->clickGate();
    const auto loaded = gate.policy().lastScrollAt();

    // Over the toolbar: nothing.
    h.wheel(QPointF(200, 10));
    EXPECT_EQ(gate.policy().lastScrollAt(), loaded);

    // One notch over the page: a recorded scroll, the page moves, following stays on.
    const int before = h.screen->page().scrollOffset();
    h.wheel(h.overPage());
    QApplication::processEvents();
    EXPECT_EQ(gate.policy().lastScrollAt(), h.clock.now());
    EXPECT_NE(h.screen->page().scrollOffset(), before);
    EXPECT_TRUE(h.screen->follow().followsPlayback());

    // Notches 0.1 s apart: deliberate at the fifth, and every one still counts as a scroll.
    int scrolls = 0;
    h.screen->page().scrollIntent().onScroll = [&] { ++scrolls; };
    for (int notch = 2; notch <= 6; ++notch) {
        h.clock.advance(0.1);
        h.wheel(h.overPage());
        EXPECT_EQ(h.screen->follow().followsPlayback(), notch < 5) << notch;
    }
    EXPECT_EQ(scrolls, 5);
}

// The hit test on a lone block view: the text's lines only.
TEST(ParagraphClickToListen, OnlyTheLinesTextIsOnTheText)
{
    DesktopSelectableText view;
    view.resize(300, 200);
    view.show();
    DesktopTextViewInput input;
    input.block.id = QStringLiteral("b");
    input.block.text = QStringLiteral("The lamp was lit an hour before sunset, as it had been every evening. Late.");
    input.allowsListening = true;
    view.apply(input, nullptr);
    QApplication::processEvents();
    const QTextBlock block = view.document()->firstBlock();
    QTextLayout* layout = block.layout();
    ASSERT_GE(layout->lineCount(), 2);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const qreal middle = last.y() + last.height() / 2;
    EXPECT_TRUE(view.isPointOnText(QPointF(5, layout->lineAt(0).y() + 5)));
    EXPECT_TRUE(view.isPointOnText(QPointF(last.naturalTextWidth() - 2, middle)));
    EXPECT_FALSE(view.isPointOnText(QPointF(last.naturalTextWidth() + 20, middle))) << "beside a short last line";
    EXPECT_FALSE(view.isPointOnText(QPointF(5, view.viewport()->height() + 40))) << "below the text";

    input.block.text.clear();
    view.apply(input, nullptr);
    EXPECT_FALSE(view.isPointOnText(QPointF(1, 1))) << "an empty block";
}

} // namespace
} // namespace lumavoce
