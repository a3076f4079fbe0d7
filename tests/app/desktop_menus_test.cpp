#include "app/desktop_menus.h"
#include "app/library_window.h"
#include "services/updates/desktop_updates.h"
#include "platform/clock/virtual_clock.h"
#include "playback/continuous_player.h"
#include "shell_fixture.h"
#include "support/speech/scripted_tts_engine.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

ReadingPlan planOf(qint64 count)
{
    ReadingPlan plan;
    plan.documentID = QUuid::createUuid();
    for (qint64 i = 0; i < count; ++i) {
        ReadingSegment segment;
        segment.id = QStringLiteral("s%1").arg(i);
        segment.documentID = plan.documentID;
        segment.pageRange = {i, i};
        segment.spokenText = QStringLiteral("Segment number %1 is read aloud here, slowly and clearly.").arg(i);
        plan.segments.append(segment);
    }
    return plan;
}

class DesktopMenusTest : public ::testing::Test {
protected:
    void open(bool opensAtLaunch)
    {
        application = std::make_unique<DesktopApplication>(testOptions(folder, opensAtLaunch), commands);
        commands.calls.clear();
    }
    DesktopMenus& menus() { return application->menus(); }
    AppStore& store() { return *application->session().store(); }
    void loadPlan(qint64 segments = 16) { store().player().load({.plan = planOf(segments), .engine = engine}); }
    std::vector<bool> enabling()
    {
        std::vector<bool> states;
        for (QAction* action : {menus().checkForUpdates, menus().importDocuments, menus().playPause, menus().skipBack,
                                menus().skipForward, menus().stopPlayback, menus().showLibrary, menus().searchLibrary,
                                menus().findInBook, menus().largerText, menus().smallerText, menus().readingChecks})
            states.push_back(action->isEnabled());
        return states;
    }

    StoreFolder folder;
    RecordingCommands commands;
    VirtualClock clock;
    std::shared_ptr<ScriptedTTSEngine> engine = [this] {
        auto made = std::make_shared<ScriptedTTSEngine>(clock, QStringLiteral("scripted.menus"));
        made->addVoice(QStringLiteral("en-voice"), QStringLiteral("en-US"));
        return made;
    }();
    std::unique_ptr<DesktopApplication> application;
};

TEST_F(DesktopMenusTest, EnablingFollowsTheStoreThePlanAndTheReader)
{
    open(false);
    // updates, import, play, back, forward, stop, show, search, find, larger, smaller, checks
    EXPECT_EQ(enabling(),
              (std::vector<bool>{false, false, false, true, true, false, true, true, false, true, true, false}));
    for (QAction* action : {menus().skipBack, menus().skipForward, menus().largerText, menus().smallerText})
        action->trigger(); // nothing without a store
    EXPECT_TRUE(commands.calls.isEmpty());

    application->session().openStore();
    EXPECT_EQ(enabling(),
              (std::vector<bool>{true, true, false, true, true, false, true, true, false, true, true, true}));
    loadPlan();
    EXPECT_EQ(enabling(), (std::vector<bool>{true, true, true, true, true, true, true, true, false, true, true, true}));
    store().setShowsReader(true);
    EXPECT_TRUE(menus().findInBook->isEnabled());
    store().setShowsReader(false);
    EXPECT_FALSE(menus().findInBook->isEnabled());
}

TEST_F(DesktopMenusTest, PlayReadsPauseAsSoonAsThePlayerPrepares)
{
    open(true);
    loadPlan();
    EXPECT_EQ(menus().playPause->text(), QStringLiteral("Play"));
    menus().playPause->trigger();
    EXPECT_EQ(commands.calls, QStringList{"togglePlayback"});
    // The store plays only its open book; the plan here was loaded straight into the player.
    store().player().play();
    EXPECT_TRUE(store().player().isActive());
    EXPECT_EQ(menus().playPause->text(), QStringLiteral("Pause"));
}

TEST_F(DesktopMenusTest, SkipsClampToTheBook)
{
    open(true);
    loadPlan();
    ContinuousPlayer& player = store().player();
    ASSERT_GT(player.duration(), 30);
    player.seekToElapsed(5);
    menus().skipBack->trigger();
    EXPECT_DOUBLE_EQ(player.elapsed(), 0);
    player.seekToElapsed(player.duration() - 3);
    menus().skipForward->trigger();
    EXPECT_LT(player.elapsed(), player.duration());
    EXPECT_GT(player.elapsed(), player.duration() - 3);
}

TEST_F(DesktopMenusTest, StopWhileStoppedSavesWithoutASecondStateNotification)
{
    open(true);
    loadPlan();
    store().player().stop();
    ASSERT_EQ(store().player().state(), PlaybackState::stopped);
    commands.calls.clear();
    QSignalSpy stateChanged(&store().player(), &ContinuousPlayer::stateChanged);
    menus().stopPlayback->trigger();
    EXPECT_EQ(commands.calls, (QStringList{"stopPlayback", "saveLatestPosition"}));
    EXPECT_EQ(stateChanged.count(), 0);
}

TEST_F(DesktopMenusTest, TextSizeStepsByFiveAndTheStoreClamps)
{
    open(true);
    store().setReaderFontPercent(157);
    menus().largerText->trigger();
    EXPECT_EQ(store().readerFontPercent(), 160);
    menus().largerText->trigger();
    EXPECT_EQ(store().readerFontPercent(), 160);
    menus().smallerText->trigger();
    EXPECT_EQ(store().readerFontPercent(), 155);
}

TEST_F(DesktopMenusTest, CheckForUpdatesWithoutAnUpdaterSaysSo)
{
    open(true);
    DesktopUpdates* updates = application->session().updates();
    ASSERT_NE(updates, nullptr);
    ASSERT_EQ(updates->updater(), nullptr);
    menus().checkForUpdates->trigger();
    EXPECT_EQ(updates->status(),
              QStringLiteral("Signed updates are not configured in this preview. Offline reading remains available."));
}

TEST_F(DesktopMenusTest, EachAnnouncingCommandPostsItsNameOnceWithNothingElse)
{
    open(true);
    store().setShowsReader(true);
    QObject observer;
    QList<DesktopNotification> seen;
    for (const QString& name : {DesktopNotifications::showLibrary, DesktopNotifications::searchLibrary,
                                DesktopNotifications::findInBook, DesktopNotifications::showReadingChecks})
        application->notifications().subscribe(name, &observer,
                                               [&](const DesktopNotification& note) { seen.append(note); });
    // The library screen answers "show library" by leaving the reader, where find is not offered:
    // each command is tried with the reader showing.
    for (QAction* action : {menus().showLibrary, menus().searchLibrary, menus().findInBook, menus().readingChecks}) {
        store().setShowsReader(true);
        action->trigger();
    }
    QStringList seenNames;
    for (const auto& note : seen)
        seenNames.append(note.name);
    ASSERT_EQ(seen.size(), 4);
    const QStringList expected{DesktopNotifications::showLibrary, DesktopNotifications::searchLibrary,
                               DesktopNotifications::findInBook, DesktopNotifications::showReadingChecks};
    EXPECT_EQ(seenNames, expected);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].sender, nullptr);
        EXPECT_TRUE(seen[i].userInfo.isEmpty());
    }
}

TEST_F(DesktopMenusTest, ShortcutsReachTheWindowButTextFieldsKeepTheirWordMoves)
{
    open(true);
    loadPlan();
    LibraryWindow& window = application->libraryWindow();
    auto* field = new QLineEdit(window.content());
    field->setText(QStringLiteral("two words"));
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->setCursorPosition(9);

    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(store().showsLibraryImporter());

    const double before = store().player().elapsed();
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_DOUBLE_EQ(store().player().elapsed(), before);
}

} // namespace
} // namespace lumavoce
