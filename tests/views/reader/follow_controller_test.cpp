#include "views/reader/follow_controller.h"

#include "support/views/fake_player_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace lumavoce {
namespace {

void drain()
{
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
}

struct RecordingScroller final : FollowScroller {
    void scroll(const ScrollCommand& command) override { commands << command; }
    QList<ScrollCommand> commands;
};

// Blocks spanning segments [0,1], [2,4], [5,4] (silent), [6,8].
std::shared_ptr<ReaderPresentation> smallPresentation()
{
    auto presentation = std::make_shared<ReaderPresentation>();
    presentation->documentID = QUuid::createUuid();
    const std::pair<qint64, qint64> spans[] = {{0, 1}, {2, 4}, {5, 4}, {6, 8}};
    int index = 0;
    for (const auto& [start, end] : spans) {
        ReaderBlock block;
        block.id = QStringLiteral("block-%1").arg(index++);
        block.text = QStringLiteral("Text of the block.");
        block.startSegmentIndex = start;
        block.endSegmentIndex = end;
        presentation->blocks << block;
    }
    return presentation;
}

struct Harness {
    Harness()
    {
        ReadingPlan plan;
        for (int index = 0; index < 12; ++index) {
            ReadingSegment segment;
            segment.id = QStringLiteral("s%1").arg(index);
            plan.segments << segment;
        }
        player.setPlan(plan);
        controller.setScroller(&scroller);
        QObject::connect(
            &notifications, &DesktopNotifications::posted, [this](const QString&, const QVariantMap& info) {
                posts << (info.isEmpty()                                                    ? QStringLiteral("none")
                              : info.value(DesktopNotifications::textSelectionKey).toBool() ? QStringLiteral("true")
                                                                                            : QStringLiteral("false"));
            });
        controller.setPresentation(presentation);
        drain();
        scroller.commands.clear();
        controller.setViewportHeight(600);
    }
    void frames(std::initializer_list<std::pair<QString, QRectF>> entries)
    {
        DesktopReaderFrames all;
        for (const auto& [id, rect] : entries)
            all.insert(id, rect);
        controller.setBlockFrames(all);
    }
    void line(const QString& id, double top, double height = 30)
    {
        controller.reportLine(id, TextRange{0, 10}, QRectF(0, top, 600, height));
        drain();
    }

    FakePlayerModel player;
    ManualViewClock clock;
    DesktopReaderClickGate gate{clock};
    DesktopNotifications notifications;
    FollowController controller{player, gate, &notifications};
    RecordingScroller scroller;
    std::shared_ptr<ReaderPresentation> presentation = smallPresentation();
    QStringList posts;
};

TEST(FollowController, NoSpokenBlockForIndicesOutsideEveryBlockOrWithoutAPresentation)
{
    Harness h;
    struct Case {
        qint64 index;
        std::optional<QString> block;
    };
    const Case cases[] = {{0, QStringLiteral("block-0")},
                          {3, QStringLiteral("block-1")},
                          {5, std::nullopt},
                          {8, QStringLiteral("block-3")},
                          {9, std::nullopt},
                          {-1, std::nullopt}};
    for (const Case& c : cases) {
        h.player.setSegmentIndex(c.index);
        h.controller.segmentIndexChanged();
        const ReaderBlock* block = h.controller.spokenBlock();
        EXPECT_EQ(block ? std::optional<QString>(block->id) : std::nullopt, c.block) << c.index;
        if (!c.block) {
            EXPECT_FALSE(h.controller.spokenCharacterOffset());
            h.controller.setFollowsPlayback(false);
            EXPECT_FALSE(h.controller.showsReturnToAudio());
            h.controller.setFollowsPlayback(true);
        }
    }
    EXPECT_TRUE(h.scroller.commands.isEmpty() || h.scroller.commands.last().blockID != QStringLiteral("block-2"));
    h.controller.setPresentation(nullptr);
    EXPECT_FALSE(h.controller.spokenBlock());
}

TEST(FollowController, ReportsFromOtherRowsAndEqualReportsChangeNothing)
{
    Harness h;
    h.frames({{QStringLiteral("block-0"), QRectF(46, 0, 600, 200)}});
    h.line(QStringLiteral("block-1"), 10);
    EXPECT_FALSE(h.controller.spokenLine());
    h.line(QStringLiteral("block-0"), 10);
    ASSERT_TRUE(h.controller.spokenLine());
    const quint64 runs = h.controller.spokenLineTaskRuns();
    h.line(QStringLiteral("block-0"), 10);
    EXPECT_EQ(h.controller.spokenLineTaskRuns(), runs);
}

TEST(FollowController, WithTheSettingOffItTargetsTheTopOfTheBlock)
{
    Harness h;
    h.frames({{QStringLiteral("block-0"), QRectF(46, -500, 600, 900)}});
    h.line(QStringLiteral("block-0"), 600); // at 100 in the viewport: no scroll
    EXPECT_TRUE(h.scroller.commands.isEmpty());
    h.controller.setHighlightsSpokenLine(false); // the block's top lies above the viewport
    ASSERT_EQ(h.scroller.commands.size(), 1);
    EXPECT_EQ(h.scroller.commands[0],
              (ScrollCommand{QStringLiteral("block-0"), std::nullopt, ScrollAnchor::top, ScrollMotion::follow}));
}

TEST(FollowController, ANewSpokenBlockThatIsNotLaidOutIsJumpedToEvenWithAPanelOpen)
{
    Harness h;
    h.controller.setPanelsOpen(false, true);
    h.frames({{QStringLiteral("block-0"), QRectF(46, 0, 600, 200)}});
    h.player.setSegmentIndex(6);
    h.controller.segmentIndexChanged();
    ASSERT_EQ(h.scroller.commands.size(), 1);
    EXPECT_EQ(h.scroller.commands[0],
              (ScrollCommand{QStringLiteral("block-3"), std::nullopt, ScrollAnchor::top, ScrollMotion::jump}));
}

TEST(FollowController, NearTheEndALineInTheLowerPartScrollsOnlyPastTheBottom)
{
    Harness h;
    h.player.setSegmentIndex(6);
    h.controller.segmentIndexChanged();
    h.scroller.commands.clear();
    // The last block ends at 420, so the content ends at 500, inside the viewport.
    h.frames({{QStringLiteral("block-3"), QRectF(46, 100, 600, 320)}});
    h.line(QStringLiteral("block-3"), 400, 20); // bottom 520 > 492 but within 602
    EXPECT_TRUE(h.scroller.commands.isEmpty());
    h.frames({{QStringLiteral("block-3"), QRectF(46, 300, 600, 320)}}); // content bottom 700
    h.line(QStringLiteral("block-3"), 300, 20);                         // bottom 620 passes 602
    EXPECT_EQ(h.scroller.commands.size(), 1);
}

TEST(FollowController, ADeliberateScrollDetachesAndReturnToAudioJumpsBack)
{
    Harness h;
    h.frames({{QStringLiteral("block-0"), QRectF(46, 0, 600, 900)}});
    h.controller.intentionalScroll();
    EXPECT_FALSE(h.controller.followsPlayback());
    EXPECT_TRUE(h.controller.showsReturnToAudio());
    h.line(QStringLiteral("block-0"), 800); // far below: would scroll when attached
    EXPECT_TRUE(h.scroller.commands.isEmpty());
    h.controller.returnToAudio();
    EXPECT_TRUE(h.controller.followsPlayback());
    EXPECT_FALSE(h.controller.showsReturnToAudio());
    ASSERT_EQ(h.scroller.commands.size(), 1);
    EXPECT_EQ(
        h.scroller.commands[0],
        (ScrollCommand{QStringLiteral("block-0"), QRectF(0, 800, 600, 30), ScrollAnchor::top, ScrollMotion::jump}));
    EXPECT_EQ(h.posts, QStringList{QStringLiteral("none")});
}

TEST(FollowController, ASelectionHoldsLinesAndBlockChangesButNotTextSizeOrReattach)
{
    Harness h;
    h.frames({{QStringLiteral("block-0"), QRectF(46, 0, 600, 900)}});
    h.controller.setSelecting(QStringLiteral("block-3"), true);
    h.line(QStringLiteral("block-0"), 800);
    h.player.setSegmentIndex(6);
    h.controller.segmentIndexChanged();
    EXPECT_TRUE(h.scroller.commands.isEmpty());
    h.controller.textSizeChanged();
    EXPECT_EQ(h.scroller.commands.size(), 1);
    h.controller.setFollowsPlayback(false);
    h.controller.setFollowsPlayback(true);
    EXPECT_EQ(h.scroller.commands.size(), 2);
    h.controller.rowDisappeared(QStringLiteral("block-3"));
    EXPECT_TRUE(h.controller.selectingBlocks().isEmpty());
    EXPECT_EQ(h.posts, (QStringList{QStringLiteral("true"), QStringLiteral("none"), QStringLiteral("false")}));
}

TEST(FollowController, AFindResultDetachesCentresWithAnimationAndClearsTheDestination)
{
    Harness h;
    h.controller.setFollowsPlayback(false);
    h.scroller.commands.clear();
    h.controller.setDestination(QStringLiteral("block-3"));
    ASSERT_EQ(h.scroller.commands.size(), 1);
    EXPECT_EQ(
        h.scroller.commands[0],
        (ScrollCommand{QStringLiteral("block-3"), std::nullopt, ScrollAnchor::centre, ScrollMotion::destination}));
    EXPECT_FALSE(h.controller.destination());
    EXPECT_FALSE(h.controller.followsPlayback());
}

TEST(FollowController, AZeroViewportNeverScrollsAndSteadyPlaybackHigherUpNeither)
{
    Harness h;
    h.frames({{QStringLiteral("block-0"), QRectF(46, 0, 600, 5000)}});
    h.controller.setViewportHeight(0);
    h.line(QStringLiteral("block-0"), 4000);
    EXPECT_TRUE(h.scroller.commands.isEmpty());
    h.controller.setViewportHeight(600);
    for (int line = 0; line < 100; ++line)
        h.line(QStringLiteral("block-0"), 4 * line, 4); // lines between the top and 0.82 of the viewport
    EXPECT_TRUE(h.scroller.commands.isEmpty());
}

TEST(FollowController, WheelRecordsAScrollAndPostsWhileOtherInputOnlyInvalidates)
{
    Harness h;
    const quint64 before = h.gate.policy().generation();
    h.controller.otherInput();
    EXPECT_EQ(h.gate.policy().generation(), before + 1);
    EXPECT_FALSE(h.gate.policy().lastScrollAt());
    EXPECT_TRUE(h.posts.isEmpty());
    h.clock.advance(2);
    h.controller.wheelScrolled();
    EXPECT_EQ(h.gate.policy().generation(), before + 2);
    EXPECT_EQ(h.gate.policy().lastScrollAt(), h.clock.now());
    EXPECT_EQ(h.posts, QStringList{QStringLiteral("none")});
}

TEST(FollowController, TheSpokenCharacterFollowsThePlayersOffsetInTheSegment)
{
    const FixtureBook book = makeFixtureBook(24);
    FakePlayerModel player;
    player.setPlan(book.plan);
    DesktopReaderClickGate gate;
    FollowController controller(player, gate, nullptr);
    controller.setPresentation(book.presentation);
    const ReaderBlock& body = book.presentation->blocks.at(3);
    player.setSegmentIndex(body.startSegmentIndex);
    controller.segmentIndexChanged();
    ASSERT_EQ(controller.spokenBlock()->id, body.id);
    const ReadingSegment& segment = book.plan.segments.at(body.startSegmentIndex);
    controller.setSpokenProgress(
        ReaderSpokenLineProgress::make(segment, body, book.plan.sourcePages.at(body.pageIndex)));
    player.setCurrentSegmentDuration(4.4);
    player.setSegmentOffset(0);
    EXPECT_EQ(controller.spokenCharacterOffset(), 0);
    player.setSegmentOffset(4.1);
    const auto end = controller.spokenCharacterOffset();
    ASSERT_TRUE(end);
    EXPECT_GT(*end, segment.sourceText.size() - 4);
    player.setSegmentIndex(body.startSegmentIndex + 1); // the progress belongs to another segment
    EXPECT_FALSE(controller.spokenCharacterOffset());
}

} // namespace
} // namespace lumavoce
