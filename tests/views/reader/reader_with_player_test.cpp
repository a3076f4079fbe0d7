// The reader over the real continuous player, reading the fixture book with a scripted voice in
// virtual time: the page follows the spoken line as the audio plays.

#include "views/reader/desktop_reader_screen.h"

#include "playback/player_harness.h"
#include "views/toolkit/application_activity.h"
#include "app/wiring/continuous_player_model.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace lumavoce {
namespace {

TEST(ReaderWithPlayer, ThePageFollowsTheSpokenLineWhileTheVoicePlays)
{
    PlayerHarness harness;
    const FixtureBook book = makeFixtureBook(300);
    harness.player->load({.plan = book.plan, .engine = harness.engine, .fallbackEngine = harness.fallback});
    ContinuousPlayerModel player(*harness.player);
    FakeStoreModel store;
    store.usePlayer(player);
    store.setShowsReader(true);
    store.setActiveBook(book.book);
    store.setReaderPresentation(book.presentation);
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    ManualViewClock clock;
    {
        DesktopReaderScreen screen(store, notifications, activity, clock);
        screen.resize(1180, 790);
        screen.show();
        QApplication::processEvents();
        harness.player->play();

        DesktopReaderPage& page = screen.page();
        int checked = 0;
        int lastOffset = page.scrollOffset();
        QSet<QString> spokenBlocks;
        for (int step = 0; step < 2400 && harness.player->segmentIndex() < 50; ++step) {
            harness.clock->advance(0.25);
            for (int turn = 0; turn < 200 && page.isAnimating(); ++turn)
                QTest::qWait(5);
            QApplication::processEvents();
            const auto& line = screen.follow().spokenLine();
            const ReaderBlock* spoken = screen.follow().spokenBlock();
            if (!line || !spoken || line->blockID != spoken->id)
                continue;
            spokenBlocks.insert(spoken->id);
            const QRectF frame = page.blockFrames().value(line->blockID);
            ASSERT_TRUE(frame.isValid()) << "spoken block not laid out at step " << step;
            const QRectF inViewport = line->rect.translated(frame.topLeft());
            EXPECT_GE(inViewport.top(), -2) << step;
            EXPECT_LE(inViewport.bottom(), page.viewport()->height() + 2) << step;
            EXPECT_GE(page.scrollOffset(), lastOffset) << "following only moves forward";
            lastOffset = page.scrollOffset();
            ++checked;
        }
        EXPECT_GT(harness.player->segmentIndex(), 40);
        EXPECT_GT(spokenBlocks.size(), 10);
        EXPECT_GT(checked, 100);
        EXPECT_GT(page.scrollOffset(), 1000);
    }
}

} // namespace
} // namespace lumavoce
