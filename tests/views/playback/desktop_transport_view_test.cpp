#include "views/playback/desktop_transport_view.h"

#include "views/playback/transport_play_button.h"
#include "views/playback/transport_sleep_button.h"
#include "support/views/fake_store_model.h"
#include "views/toolkit/view_clock.h"
#include "services/notifications/desktop_notifications.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace lumavoce {
namespace {

class DesktopTransportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.setActiveBook(ActiveBook{QUuid::createUuid(), QStringLiteral("The Long Voyage"), std::nullopt});
        player().setDuration(600);
        player().setElapsed(120);
    }

    // Built on demand, so each test sets the models up first. Motion is reduced so the row
    // shows and hides at once.
    DesktopTransportView& view(AccessibilityFlags flags = {.reduceMotion = true})
    {
        if (!m_view) {
            m_view = std::make_unique<DesktopTransportView>(store, notifications, clock, flags);
            m_view->resize(900, 120);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return *m_view;
    }

    template<class T>
    T* child(const char* name)
    {
        return view().findChild<T*>(QString::fromLatin1(name));
    }

    FakePlayerModel& player() { return store.fakePlayer(); }
    bool rowShown() { return child<QWidget>("positionRow")->isVisible(); }
    QDateTime at(double seconds) const { return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC); }
    void advanceAndTick(double seconds)
    {
        clock.advance(seconds);
        view().chromeTick(at(clock.now()));
    }

    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualViewClock clock{1000};

private:
    std::unique_ptr<DesktopTransportView> m_view;
};

TEST_F(DesktopTransportViewTest, LibraryShowsTitleAndAlwaysKeepsThePositionRow)
{
    store.setActiveBook(std::nullopt);
    player().setState(PlaybackState::playing);
    auto* title = child<QLabel>("title");
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), "Lumavoce");
    EXPECT_EQ(child<QLabel>("status")->text(), "Playing");
    advanceAndTick(10);
    EXPECT_TRUE(rowShown());

    store.setShowsReader(true);
    EXPECT_FALSE(title->isVisible());
}

TEST_F(DesktopTransportViewTest, ReaderRowHidesAfterTheCountdownAndReturnsOnInteraction)
{
    store.setShowsReader(true);
    player().setState(PlaybackState::playing);
    view();
    ASSERT_TRUE(rowShown());
    advanceAndTick(3.5);
    EXPECT_TRUE(rowShown());
    advanceAndTick(0.5);
    EXPECT_FALSE(rowShown());

    // Pointing at the bar brings it back and starts a new countdown.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(rowShown());
    advanceAndTick(4);
    EXPECT_FALSE(rowShown());

    // A reader interaction, and a change of state, show it too; pausing keeps it.
    notifications.postReaderInteraction();
    EXPECT_TRUE(rowShown());
    player().setState(PlaybackState::paused);
    advanceAndTick(30);
    EXPECT_TRUE(rowShown());
}

TEST_F(DesktopTransportViewTest, TheRowFadesOutUnlessMotionIsReduced)
{
    store.setShowsReader(true);
    player().setState(PlaybackState::playing);
    view(AccessibilityFlags{});
    advanceAndTick(4);
    EXPECT_FALSE(view().isChromeVisible());
    EXPECT_TRUE(rowShown()); // still fading
    EXPECT_TRUE(QTest::qWaitFor([this] { return !rowShown(); }, 2000));
}

TEST_F(DesktopTransportViewTest, TextSelectionPinsTheRowUntilClearedOrTheBookChanges)
{
    store.setShowsReader(true);
    player().setState(PlaybackState::playing);
    view();
    notifications.postReaderInteraction(true);
    advanceAndTick(10);
    EXPECT_TRUE(rowShown());
    EXPECT_TRUE(view().textSelection());

    // Another entry value, or none, leaves the selection as it was.
    notifications.post(DesktopNotifications::readerInteraction,
                       {{DesktopNotifications::textSelectionKey, QStringLiteral("no")}});
    EXPECT_TRUE(view().textSelection());

    store.setActiveBook(ActiveBook{QUuid::createUuid(), QStringLiteral("Another"), std::nullopt});
    EXPECT_FALSE(view().textSelection());
    advanceAndTick(4);
    EXPECT_FALSE(rowShown());
}

TEST_F(DesktopTransportViewTest, PinsFromTheScreenReaderAndPlayerMessages)
{
    store.setShowsReader(true);
    player().setState(PlaybackState::playing);
    view({.screenReader = true, .reduceMotion = true});
    advanceAndTick(10);
    EXPECT_TRUE(rowShown());

    view().setAccessibility({.reduceMotion = true});
    EXPECT_FALSE(rowShown()); // the deadline had passed while pinned
    player().setErrorMessage(QStringLiteral("The voice failed on page 2."));
    EXPECT_TRUE(rowShown());
}

TEST_F(DesktopTransportViewTest, ClickTogglesAndHoldStops)
{
    auto* button = child<TransportPlayButton>("playPause");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(store.commands, QStringList{"togglePlayback"});
    EXPECT_EQ(button->accessibleName(), "Play");
    player().setState(PlaybackState::preparing);
    EXPECT_TRUE(button->isActive());
    EXPECT_EQ(button->accessibleName(), "Pause");

    store.commands.clear();
    player().setSleepTimerOption(SleepTimerOption::oneHour);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(HoldToStopGesture::holdMilliseconds + 150);
    EXPECT_EQ(player().state(), PlaybackState::stopped);
    EXPECT_EQ(player().sleepTimerOption(), SleepTimerOption::off);
    EXPECT_EQ(store.commands, QStringList{"save"});
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(store.commands, QStringList{"save"}); // no toggle on release
}

TEST_F(DesktopTransportViewTest, APressThatStraysDoesNotStop)
{
    player().setState(PlaybackState::playing);
    auto* button = child<TransportPlayButton>("playPause");
    const QPoint start(5, button->height() / 2);
    QTest::mousePress(button, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(21, 0)),
                     button->mapToGlobal(QPointF(start + QPoint(21, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QTest::qWait(HoldToStopGesture::holdMilliseconds + 150);
    EXPECT_EQ(player().state(), PlaybackState::playing);
    EXPECT_FALSE(player().commands.contains("stop"));
}

TEST_F(DesktopTransportViewTest, StopActionForAssistiveTechnology)
{
    auto* button = child<TransportPlayButton>("playPause");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains("Stop playback"));
    accessible->actionInterface()->doAction(QStringLiteral("Stop playback"));
    EXPECT_EQ(player().state(), PlaybackState::stopped);
    EXPECT_EQ(store.commands, QStringList{"save"});
}

TEST_F(DesktopTransportViewTest, SkipsRefreshThePositionAndLeaveClampingToThePlayer)
{
    player().setElapsed(10);
    child<QToolButton>("skipBackward")->click();
    EXPECT_EQ(player().commands, (QStringList{"updatePosition", "seek -5"}));
    player().commands.clear();
    child<QToolButton>("skipForward")->click();
    EXPECT_EQ(player().commands, (QStringList{"updatePosition", "seek 25"}));
}

TEST_F(DesktopTransportViewTest, DraggingMovesTheTextNotThePlayerAndReleaseSeeksOnce)
{
    auto* slider = child<QSlider>("readingPosition");
    auto* elapsed = child<QLabel>("elapsedTime");
    EXPECT_EQ(slider->maximum(), 600000);
    slider->setSliderDown(true);
    slider->setSliderPosition(300000);
    EXPECT_EQ(elapsed->text(), "5:00");
    player().setElapsed(121); // the player plays on underneath
    EXPECT_EQ(elapsed->text(), "5:00");
    EXPECT_TRUE(player().commands.isEmpty());
    slider->setSliderDown(false);
    EXPECT_EQ(player().commands, QStringList{"seek 300"});

    // A step (arrow key, groove click) seeks at once.
    player().commands.clear();
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(player().commands, QStringList{"seek 136"});
}

// A click on the groove goes to the clicked spot at once, wherever the handle stands; a press
// on the handle only starts a drag.
TEST_F(DesktopTransportViewTest, AClickOnTheSliderGoesToTheClickedSpot)
{
    auto* slider = child<QSlider>("readingPosition");
    for (const double share : {0.75, 0.1}) {
        player().commands.clear();
        const QPoint spot(int(slider->width() * share), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, spot);
        ASSERT_EQ(player().commands.size(), 1) << share;
        const QString command = player().commands.first();
        ASSERT_TRUE(command.startsWith(QStringLiteral("seek "))) << command.toStdString();
        EXPECT_NEAR(command.mid(5).toDouble(), share * 600, 0.05 * 600) << share;
        player().setElapsed(command.mid(5).toDouble());
    }
    player().commands.clear();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.orientation = Qt::Horizontal;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_TRUE(player().commands.isEmpty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center());
}

TEST_F(DesktopTransportViewTest, ZeroOrNaNDurationGivesAUnitRangeAndZeroTimes)
{
    for (const double duration : {0.0, std::nan("")}) {
        player().setDuration(duration);
        player().setElapsed(0);
        EXPECT_EQ(child<QSlider>("readingPosition")->maximum(), 1000) << duration;
        EXPECT_EQ(child<QLabel>("elapsedTime")->text(), "0:00");
        EXPECT_EQ(child<QLabel>("totalTime")->text(), "0:00");
    }
}

TEST_F(DesktopTransportViewTest, SpeedMenuListsRatesAndChecksTheCurrentOne)
{
    player().setRate(1.25F);
    auto* button = child<QToolButton>("playbackSpeed");
    EXPECT_EQ(button->text(), QString::fromUtf8("1.25×"));
    QStringList items;
    QString checked;
    for (QAction* item : view().speedMenu()->actions()) {
        items << item->text();
        if (item->isChecked())
            checked = item->text();
    }
    EXPECT_EQ(items, QString::fromUtf8("1.25× 1.15× 1.0× 0.85× 0.80× 0.75×").split(' '));
    EXPECT_EQ(checked, QString::fromUtf8("1.25×"));

    view().speedMenu()->actions().at(4)->trigger();
    EXPECT_EQ(store.commands, QStringList{"rate 0.8"});
    EXPECT_EQ(button->text(), QString::fromUtf8("0.8×"));
    EXPECT_TRUE(view().speedMenu()->actions().at(4)->isChecked());
}

// The bar lies along the window's bottom edge: its menus open upwards, right-aligned to their
// buttons, inside the window, instead of running past its bottom.
TEST_F(DesktopTransportViewTest, TheMenusOpenUpwardsFromTheirButtonsInsideTheWindow)
{
    view().resize(900, 420);
    QApplication::processEvents();
    const QRect window = view().window()->geometry();
    for (const char* name : {"playbackSpeed", "sleepTimer"}) {
        auto* button = child<QToolButton>(name);
        QMenu* menu = button->menu();
        ASSERT_NE(menu, nullptr) << name;
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); })) << name;
        const QRect frame = menu->geometry();
        const QPoint buttonTopRight = button->mapToGlobal(QPoint(button->width(), 0));
        EXPECT_EQ(frame.bottom() + 1, std::max(buttonTopRight.y(), window.top() + frame.height())) << name;
        EXPECT_GE(frame.left(), window.left()) << name;
        EXPECT_LE(frame.right(), window.right()) << name;
        EXPECT_EQ(frame.right() + 1, std::min(buttonTopRight.x(), window.right() + 1)) << name;
        menu->hide();
    }
}

TEST_F(DesktopTransportViewTest, SleepTimerLabelValueAndTicks)
{
    auto* button = child<TransportSleepButton>("sleepTimer");
    EXPECT_EQ(button->text(), "");
    EXPECT_EQ(button->accessibleValue(), "Off");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), "Off");

    view().sleepMenu()->actions().at(1)->trigger();
    EXPECT_EQ(player().commands, QStringList{"sleep fifteenMinutes"});
    player().setSleepTimerRemaining(900);
    EXPECT_EQ(button->text(), "15:00");
    EXPECT_TRUE(view().sleepMenu()->actions().at(1)->isChecked());

    // Every tick checks a timed option, whatever the state (here: idle).
    player().commands.clear();
    advanceAndTick(0.5);
    EXPECT_EQ(player().commands, QStringList{"checkSleep"});
    player().setSleepTimerRemaining(899.5);
    EXPECT_EQ(button->text(), "14:59");

    // End of chapter: a label, and never a check.
    player().setSleepTimerRemaining(std::nullopt);
    player().setSleepTimerOption(SleepTimerOption::endOfChapter);
    EXPECT_EQ(button->text(), "Chapter end");
    player().commands.clear();
    advanceAndTick(0.5);
    EXPECT_TRUE(player().commands.isEmpty());
}

} // namespace
} // namespace lumavoce
