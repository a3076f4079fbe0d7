#include "views/reader/desktop_reader_screen.h"

#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"
#include "support/views/built_fixture_book.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace lumavoce {
namespace {

void drain(int turns = 6)
{
    for (int turn = 0; turn < turns; ++turn)
        QApplication::processEvents();
}

struct ScreenHarness {
    explicit ScreenHarness(int blocks = 300)
        : book(testing::makeBuiltFixtureBook(blocks))
    {
        store.setShowsReader(true);
        QObject::connect(&notifications, &DesktopNotifications::posted,
                         [this](const QString& name, const QVariantMap& info) {
                             if (name != DesktopNotifications::readerInteraction)
                                 return;
                             const auto selection = DesktopNotifications::textSelectionOf(info);
                             posts << (!selection       ? QStringLiteral("none")
                                           : *selection ? QStringLiteral("true")
                                                        : QStringLiteral("false"));
                         });
        screen = std::make_unique<DesktopReaderScreen>(store, notifications, activity, clock);
        screen->resize(1180, 790);
    }
    ~ScreenHarness() { screen.reset(); }

    void open(qint64 segment = 0)
    {
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(book.plan);
        player.setSegmentIndex(segment);
        player.setCurrentSegmentDuration(4);
        store.setActiveBook(book.book);
        store.setReaderPresentation(book.presentation);
    }
    void show()
    {
        screen->show();
        drain();
    }

    FixtureBook book;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    ManualViewClock clock;
    std::unique_ptr<DesktopReaderScreen> screen;
    QStringList posts;
};

TEST(ReaderAuthorLine, CleansOrDropsTheAuthor)
{
    struct Case {
        std::optional<QString> author;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {QString(2049, u'a'), std::nullopt},
        {QStringLiteral("Ann\u0007Lee"), std::nullopt},
        {QStringLiteral("     "), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("  A\t   B  "), QStringLiteral("A B")},
        {QString(2048, u'a'), QString(2048, u'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readerAuthorLine(c.author), c.shown);
}

TEST(DesktopReaderScreen, TextSizeButtonsFollowThePercent)
{
    ScreenHarness h;
    struct Case {
        int percent;
        bool smaller;
        bool larger;
    };
    for (const Case& c : {Case{70, false, true}, Case{75, true, true}, Case{160, true, false}, Case{90, true, true}}) {
        h.store.setReaderFontPercent(c.percent);
        EXPECT_EQ(h.screen->smallerButton()->isEnabled(), c.smaller) << c.percent;
        EXPECT_EQ(h.screen->largerButton()->isEnabled(), c.larger) << c.percent;
        const QString text = QString::number(c.percent) + u'%';
        EXPECT_EQ(h.screen->textSizeLabel()->text(), text);
        EXPECT_EQ(h.screen->smallerButton()->accessibleDescription(), text);
        EXPECT_EQ(h.screen->largerButton()->accessibleDescription(), text);
    }
    EXPECT_EQ(h.screen->smallerButton()->toolTip(), QStringLiteral("Smaller text (Ctrl+\u2212)"));
    EXPECT_EQ(h.screen->largerButton()->toolTip(), QStringLiteral("Larger text (Ctrl++)"));
    h.screen->largerButton()->click();
    EXPECT_EQ(h.store.readerFontPercent(), 95);
}

TEST(DesktopReaderScreen, TheBannerShowsTheErrorBeforeTheNoticeAndRetryOnlyWithANeuralEngine)
{
    ScreenHarness h;
    h.show();
    EXPECT_FALSE(h.screen->banner()->isVisible());
    h.store.fakePlayer().setFallbackNotice(QStringLiteral("Reading continues with the system voice."));
    h.store.fakePlayer().setErrorMessage(QStringLiteral("Speech failed on page 2."));
    EXPECT_TRUE(h.screen->banner()->isVisible());
    EXPECT_EQ(h.screen->bannerLabel()->text(), QStringLiteral("Speech failed on page 2."));
    EXPECT_FALSE(h.screen->retryButton()->isVisible());

    h.store.hasNeuralEngine = true;
    h.store.fakePlayer().setErrorMessage(std::nullopt);
    EXPECT_EQ(h.screen->bannerLabel()->text(), QStringLiteral("Reading continues with the system voice."));
    EXPECT_TRUE(h.screen->retryButton()->isVisible());
    h.posts.clear();
    h.screen->retryButton()->click();
    EXPECT_EQ(h.store.commands, QStringList{QStringLiteral("retryNeuralSpeech")});
    EXPECT_EQ(h.posts, QStringList{QStringLiteral("none")});
}

TEST(DesktopReaderScreen, WithoutABookOrBlocksItShowsThePlaceholder)
{
    ScreenHarness h;
    h.show();
    EXPECT_EQ(h.screen->titleLabel()->text(), QStringLiteral("Reader"));
    EXPECT_FALSE(h.screen->authorLabel()->isVisible());
    EXPECT_TRUE(h.screen->state().highlights.isEmpty());
    EXPECT_EQ(h.screen->placeholderLabel()->text(), QStringLiteral("Opening your book"));
    EXPECT_TRUE(h.screen->placeholderLabel()->isVisible());
    h.store.setIsImporting(true);
    EXPECT_EQ(h.screen->placeholderLabel()->text(), QStringLiteral("Preparing your book\u2026"));

    h.store.setIsImporting(false);
    h.store.setActiveBook(h.book.book);
    h.store.setReaderPresentation(std::make_shared<ReaderPresentation>());
    EXPECT_TRUE(h.screen->placeholderLabel()->isVisible());
    EXPECT_EQ(h.screen->titleLabel()->text(), h.book.book.displayName);
    EXPECT_TRUE(h.screen->authorLabel()->isVisible());
    h.store.setReaderPresentation(h.book.presentation);
    EXPECT_FALSE(h.screen->placeholderLabel()->isVisible());
    EXPECT_TRUE(h.screen->page().isVisible());
}

TEST(DesktopReaderScreen, AnotherBookResetsSearchAndSelectionsAndFollowsAgain)
{
    ScreenHarness h;
    h.open();
    h.show();
    h.screen->setShowSearch(true);
    h.screen->findField()->setText(QStringLiteral("lamp"));
    h.screen->follow().setFollowsPlayback(false);
    h.screen->follow().setSelecting(h.book.presentation->blocks.at(3).id, true);
    const quint64 generation = h.screen->clickGate().policy().generation();
    h.clock.advance(5);
    h.posts.clear();

    FixtureBook other = makeFixtureBook(24);
    other.book.id = QUuid::createUuid();
    h.store.setActiveBook(other.book);
    // The field and its results empty; the panel stays open.
    EXPECT_TRUE(h.screen->state().showSearch);
    EXPECT_TRUE(h.screen->findPanel()->isVisible());
    EXPECT_TRUE(h.screen->findField()->text().isEmpty());
    EXPECT_TRUE(h.screen->follow().followsPlayback());
    EXPECT_TRUE(h.screen->follow().selectingBlocks().isEmpty());
    EXPECT_EQ(h.screen->clickGate().policy().generation(), generation + 1);
    EXPECT_EQ(h.screen->clickGate().policy().lastScrollAt(), h.clock.now());
    EXPECT_EQ(h.posts.last(), QStringLiteral("false"));
}

TEST(DesktopReaderScreen, ResignActiveFocusLossAndKeyboardIntentOnlyInvalidateTheGate)
{
    ScreenHarness h;
    h.show();
    const auto lastScroll = h.screen->clickGate().policy().lastScrollAt();
    quint64 generation = h.screen->clickGate().policy().generation();
    h.activity.resignActive();
    EXPECT_EQ(h.screen->clickGate().policy().generation(), ++generation);
    h.activity.resignKeyWindow();
    EXPECT_EQ(h.screen->clickGate().policy().generation(), ++generation);
    h.notifications.post(DesktopNotifications::playbackKeyboardIntent);
    EXPECT_EQ(h.screen->clickGate().policy().generation(), ++generation);
    EXPECT_EQ(h.screen->clickGate().policy().lastScrollAt(), lastScroll);
}

TEST(DesktopReaderScreen, FindButtonHidesWithoutClearingAndFindInBookFocusesTheField)
{
    ScreenHarness h;
    h.open();
    h.show();
    h.screen->activateWindow();
    h.notifications.post(DesktopNotifications::findInBook);
    EXPECT_TRUE(h.screen->findPanel()->isVisible());
    h.screen->findField()->setText(QStringLiteral("keeper"));
    h.screen->toggleFind();
    EXPECT_FALSE(h.screen->findPanel()->isVisible());
    EXPECT_EQ(h.screen->state().search, QStringLiteral("keeper"));
    h.notifications.post(DesktopNotifications::findInBook);
    h.notifications.post(DesktopNotifications::findInBook);
    EXPECT_TRUE(h.screen->findPanel()->isVisible());
    EXPECT_TRUE(h.screen->state().searchFocused);
}

TEST(DesktopReaderScreen, ADamagedHighlightFileGivesNoHighlightsAndTheStoresMessage)
{
    ScreenHarness h;
    h.store.highlightFailure = ReaderHighlightError::of(ReaderHighlightError::Kind::damagedStorage);
    h.open();
    h.show();
    EXPECT_TRUE(h.screen->state().highlights.isEmpty());
    EXPECT_EQ(h.store.message(),
              QStringLiteral("Saved highlights could not be opened safely. Your book and existing "
                             "highlight file have not been changed."));
}

TEST(DesktopReaderScreen, SpokenProgressIsBoundsCheckedAndDropsTheLineWhenTheBlockChanges)
{
    ScreenHarness h;
    // The first block read in more than one segment, and the block after it.
    const auto& blocks = h.book.presentation->blocks;
    const auto multi = std::find_if(blocks.cbegin(), blocks.cend(), [](const ReaderBlock& block) {
        return block.endSegmentIndex > block.startSegmentIndex;
    });
    ASSERT_TRUE(multi != blocks.cend() && multi + 1 != blocks.cend());
    const ReaderBlock& block = *multi;
    const ReaderBlock& next = *(multi + 1);
    h.open(block.startSegmentIndex);
    h.show();
    EXPECT_TRUE(h.screen->follow().spokenProgress());
    drain();
    ASSERT_TRUE(h.screen->follow().spokenLine());
    // A later segment of the same block keeps the line; another block drops it.
    h.store.fakePlayer().setSegmentIndex(block.startSegmentIndex + 1);
    EXPECT_TRUE(h.screen->follow().spokenLine());
    h.store.fakePlayer().setSegmentIndex(next.startSegmentIndex);
    EXPECT_FALSE(h.screen->follow().spokenLine() && h.screen->follow().spokenLine()->blockID == block.id);
    // A stale index past the plan, and a plan without the block's page: no progress.
    h.store.fakePlayer().setSegmentIndex(h.book.plan.segments.size() + 10);
    EXPECT_FALSE(h.screen->follow().spokenProgress());
    ReadingPlan pageless = h.book.plan;
    pageless.sourcePages.clear();
    h.store.fakePlayer().setPlan(pageless);
    h.store.fakePlayer().setSegmentIndex(1);
    EXPECT_FALSE(h.screen->follow().spokenProgress());
}

TEST(DesktopReaderScreen, HidingRecordsAScrollAndPostsFalse)
{
    ScreenHarness h;
    h.show();
    h.clock.advance(3);
    h.posts.clear();
    h.screen->hide();
    EXPECT_EQ(h.screen->clickGate().policy().lastScrollAt(), h.clock.now());
    EXPECT_EQ(h.posts, QStringList{QStringLiteral("false")});
}

// The main path: playback moves through the book, the page keeps the spoken line in view; a
// wheel gesture detaches; "Return to audio" brings the spoken line back.
TEST(DesktopReaderScreen, FollowsTheSpokenLineDetachesOnAWheelAndReturnsToAudio)
{
    ScreenHarness h(300);
    const auto& blocks = h.book.presentation->blocks;
    h.open(blocks.at(3).startSegmentIndex);
    h.show();
    FakePlayerModel& player = h.store.fakePlayer();
    DesktopReaderPage& page = h.screen->page();
    auto spokenInView = [&] {
        const auto& line = h.screen->follow().spokenLine();
        if (!line)
            return false;
        const QRectF frame = page.blockFrames().value(line->blockID);
        const QRectF inViewport = line->rect.translated(frame.topLeft());
        return frame.isValid() && inViewport.top() >= -2 && inViewport.bottom() <= page.viewport()->height() + 2;
    };
    auto waitForScroll = [&] {
        for (int turn = 0; turn < 200 && page.isAnimating(); ++turn)
            QTest::qWait(5);
        drain();
    };
    // Play through sixty blocks, segment by segment.
    for (qsizetype index = 3; index < 60; ++index) {
        for (qint64 segment = blocks.at(index).startSegmentIndex; segment <= blocks.at(index).endSegmentIndex;
             ++segment) {
            player.setSegmentIndex(segment);
            for (const double offset : {0.5, 2.0, 3.5}) {
                player.setSegmentOffset(offset);
                drain(3);
            }
            waitForScroll();
        }
        if (!blocks.at(index).isSilent()) {
            ASSERT_TRUE(spokenInView()) << "block " << index;
        }
    }
    EXPECT_GT(page.scrollOffset(), 1000);

    // A wheel gesture over the page detaches following.
    const int before = page.scrollOffset();
    // Sent to the window, as the platform delivers it, so the scroll-intent observer sees it; in
    // the margin beside the rows, as a synthetic wheel event does not travel on from a row.
    const QPointF inWindow = page.viewport()->mapTo(page.window(), QPointF(20, 300));
    QWheelEvent wheel(inWindow, page.viewport()->mapToGlobal(QPointF(20, 300)), QPoint(), QPoint(0, 600), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.window()->windowHandle(), &wheel);
    drain();
    EXPECT_FALSE(h.screen->follow().followsPlayback());
    EXPECT_TRUE(page.returnToAudioButton()->isVisible());
    EXPECT_NE(page.scrollOffset(), before);
    const int detached = page.scrollOffset();
    player.setSegmentIndex(blocks.at(62).startSegmentIndex);
    player.setSegmentOffset(1);
    drain();
    waitForScroll();
    EXPECT_EQ(page.scrollOffset(), detached);

    // "Return to audio" jumps back at once and hides itself.
    page.returnToAudioButton()->click();
    drain();
    EXPECT_TRUE(h.screen->follow().followsPlayback());
    EXPECT_FALSE(page.returnToAudioButton()->isVisible());
    // The spoken line's top sits at the viewport's top.
    const auto& line = h.screen->follow().spokenLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->blockID, blocks.at(62).id);
    EXPECT_NEAR(page.blockFrames().value(line->blockID).top() + line->rect.top(), 0, 1);
}

} // namespace
} // namespace lumavoce
