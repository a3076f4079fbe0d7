#include "views/reader/desktop_scroll_intent.h"
#include "views/reader/desktop_scroll_intent_observer.h"

#include "views/toolkit/view_clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Feeds vertical and horizontal deltas, 10 ms apart, as one precise gesture; how many times it
// became intentional.
int intentions(DesktopScrollIntent& intent, std::initializer_list<QPointF> deltas, double start = 10)
{
    int count = 0;
    double time = start;
    bool first = true;
    for (const QPointF delta : deltas) {
        count += intent.scroll(delta, first, time) ? 1 : 0;
        first = false;
        time += 0.01;
    }
    return count;
}

TEST(DesktopScrollIntent, GesturesBecomeIntentionalOnceWhenVerticalMovementDominates)
{
    DesktopScrollIntent intent;
    EXPECT_EQ(intentions(intent, {{0, 15}, {0, 15}, {0, -10}, {0, -10}}), 0); // 30 down, 20 up
    EXPECT_EQ(intentions(intent, {{0, 25}, {0, 25}, {0, 25}, {0, -80}}), 1);  // 50 down, then silent
    EXPECT_EQ(intentions(intent, {{25, 22.5}, {25, 22.5}}), 0);               // 45 < 1.2 × 50
    EXPECT_EQ(intentions(intent, {{0, -44}}), 1);                             // up counts as down
}

TEST(DesktopScrollIntent, NotchesCountWhileTheyComeWithinAQuarterSecond)
{
    DesktopScrollIntent intent;
    // Wheel notches of 10 points each, 0.2 s apart: the fifth reaches 50.
    double time = 10;
    for (int notch = 1; notch <= 5; ++notch) {
        EXPECT_EQ(intent.scroll({0, 10}, false, time), notch == 5) << notch;
        time += 0.2;
    }
    DesktopScrollIntent slow;
    time = 100;
    for (int notch = 1; notch <= 8; ++notch) {
        EXPECT_FALSE(slow.scroll({0, 10}, false, time)) << notch;
        time += 0.26;
    }
}

class ScrollObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        above = new QWidget(&window);
        area = new QWidget(&window);
        above->setFixedHeight(100);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(above);
        layout->addWidget(area);
        window.resize(400, 400);
        observer = std::make_unique<DesktopScrollIntentObserver>(*area, clock);
        observer->onIntentionalScroll = [this] { ++intentional; };
        observer->onScroll = [this] { ++scrolls; };
        observer->onOtherInput = [this] { ++others; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A precise wheel event at a point of the window, delivered to its QWindow.
    void wheel(QWidget& target, QPoint at, QPoint pixels, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWheelEvent event(QPointF(at), QPointF(target.mapToGlobal(at)), pixels, pixels * 3, Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(target.windowHandle(), &event);
        clock.advance(0.01);
    }

    QWidget window;
    QWidget* above = nullptr;
    QWidget* area = nullptr;
    ManualViewClock clock;
    std::unique_ptr<DesktopScrollIntentObserver> observer;
    int intentional = 0;
    int scrolls = 0;
    int others = 0;
};

TEST_F(ScrollObserverTest, WheelOverTheReaderCountsAndEveryEventIsReported)
{
    wheel(window, {200, 300}, {0, 30}, Qt::ScrollBegin);
    wheel(window, {200, 300}, {0, 30}, Qt::ScrollUpdate);
    wheel(window, {200, 300}, {0, 30}, Qt::ScrollMomentum);
    EXPECT_EQ(intentional, 1);
    EXPECT_EQ(scrolls, 3);
}

TEST_F(ScrollObserverTest, WheelOutsideTheReaderOrInAnotherWindowDoesNothing)
{
    wheel(window, {200, 50}, {0, 60});
    QWidget other;
    other.resize(200, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    wheel(other, {100, 100}, {0, 60});
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(intentional, 0);
    EXPECT_EQ(observer->intent().lastEventTime(), 0);
}

TEST_F(ScrollObserverTest, PressesAndKeysAreOtherInputAndKeepTheGesture)
{
    wheel(window, {200, 300}, {0, 30}, Qt::ScrollBegin);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(window.mapToGlobal(QPoint(20, 20))),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window.windowHandle(), &key);
    EXPECT_EQ(others, 2);
    EXPECT_EQ(scrolls, 1);
    wheel(window, {200, 300}, {0, 30});
    EXPECT_EQ(intentional, 1); // the press did not reset the sum
}

TEST(DesktopScrollIntentObserverDelta, PixelDeltaElseTenPointsANotch)
{
    const QWheelEvent precise(QPointF(), QPointF(), QPoint(0, 7), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
    EXPECT_EQ(DesktopScrollIntentObserver::scrollDelta(precise), QPointF(0, 7));
    const QWheelEvent coarse(QPointF(), QPointF(), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
    EXPECT_EQ(DesktopScrollIntentObserver::scrollDelta(coarse), QPointF(0, -20));
}

} // namespace
} // namespace lumavoce
