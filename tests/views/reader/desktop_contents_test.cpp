/*
 * Tests the reader's chapter list: page labels, the mark on the current chapter, the block a
 * chapter leads to, title wrapping and the popup itself. The helpers are checked on copies of
 * fixture chapters with edited numbers, the panel through a whole screen with a fake player.
 * Choosing a chapter sends the player a jump, turns following on and closes the panel, while the
 * player's segment index decides which row carries the mark. The list has rows once the harness
 * has opened the book.
 */
#include "views/reader/desktop_contents_panel.h"

#include "reader_screen_harness.h"
#include "views/toolkit/text_styles.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QFontMetrics>
#include <QListView>
#include <QTest>

namespace lumavoce {
namespace {

struct ContentsHarness : ReaderScreenHarness {
    ContentsHarness()
        : ReaderScreenHarness(testing::makeBuiltFixtureBook(300))
    {
    }
    // Dereferences the screen's panel unchecked, so it may be used only while the screen exists.
    DesktopContentsPanel& panel() { return *screen->contentsPanel(); }
    const QList<ReaderChapter>& chapters() const { return book.presentation->chapters; }
};

TEST(DesktopContents, PageNumbersDestinationsAndTheCurrentChapter)
{
    const FixtureBook book = testing::makeBuiltFixtureBook(24);
    // A copy, so the edits below leave the fixture's own chapter untouched.
    ReaderChapter chapter = book.presentation->chapters.first();
    EXPECT_EQ(chapter.pageIndex, 0);
    EXPECT_EQ(chapterPageText(chapter), QStringLiteral("1"));
    // Page indexes count from 0 and labels from 1, so 11 reads as 12.
    chapter.pageIndex = 11;
    EXPECT_EQ(chapterPageText(chapter), QStringLiteral("12"));

    chapter.startSegmentIndex = 4;
    chapter.endSegmentIndex = 9;
    // Both ends belong to the chapter: with 4 to 9, segments 4 and 9 are inside, 3 and 10 outside.
    for (const auto& [segment, current] : {std::pair{3, false}, {4, true}, {9, true}, {10, false}})
        EXPECT_EQ(isCurrentChapter(chapter, segment), current) << segment;
    // The end now lies before the start at 4, which makes the chapter empty. No segment is current
    // in it, not even its own start or end.
    chapter.endSegmentIndex = 3;
    EXPECT_FALSE(isCurrentChapter(chapter, 3));
    EXPECT_FALSE(isCurrentChapter(chapter, 4));

    // The first block reaching the chapter's start; none past every block.
    const ReaderChapter& second = book.presentation->chapters.at(1);
    const auto destination = chapterDestination(*book.presentation, second);
    ASSERT_TRUE(destination);
    const auto block = std::find_if(book.presentation->blocks.cbegin(), book.presentation->blocks.cend(),
                                    [&](const ReaderBlock& b) { return b.id == *destination; });
    // A chapter may begin in the middle of a block, so the block has to contain the start segment
    // but need not begin with it.
    EXPECT_LE(block->startSegmentIndex, second.startSegmentIndex);
    EXPECT_GE(block->endSegmentIndex, second.startSegmentIndex);
    ReaderChapter beyond = second;
    beyond.startSegmentIndex = book.plan.segments.size() + 5;
    EXPECT_FALSE(chapterDestination(*book.presentation, beyond));
}

// A title longer than two lines ends its second line after a whole word with an ellipsis; a
// single word too long for the line is cut.
TEST(DesktopContents, LongTitlesKeepTwoLinesAndEndOnAWholeWord)
{
    const int width = 200;
    const QString title = QStringLiteral("Chapter 3, in which the keeper rows out to the reef at night and finds the "
                                         "wreck of a ship nobody remembers");
    const QStringList lines = DesktopContentsDelegate::titleLinesAt(title, width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).endsWith(QChar(0x2026)));
    // Joins the two lines and drops the ellipsis. The title must go on with a space straight after
    // that, which shows that the cut fell between words and that no word was lost at the line
    // break.
    const QString shown = lines.join(u' ').chopped(1);
    EXPECT_TRUE(title.startsWith(shown + u' ')) << shown.toStdString();
    // Measured in the body font with the ellipsis included, so the ellipsis has to fit within the
    // width too.
    const QFontMetrics metrics(textFont(TextStyle::body));
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();

    EXPECT_EQ(DesktopContentsDelegate::titleLinesAt(QStringLiteral("Chapter 1"), width),
              QStringList{QStringLiteral("Chapter 1")});
    // 300 letters without a space offer no place to break, so the word itself is split over both
    // lines and then cut.
    const QStringList unbroken = DesktopContentsDelegate::titleLinesAt(QString(300, u'x'), width);
    ASSERT_EQ(unbroken.size(), 2);
    EXPECT_TRUE(unbroken.at(1).endsWith(QChar(0x2026)));
}

TEST(DesktopContents, WithoutAPresentationOnlyTheTitleShows)
{
    ContentsHarness h;
    // Shown without opening the book first, so the list stays empty. The panel keeps its full size
    // all the same.
    h.show();
    h.screen->toggleContents();
    EXPECT_TRUE(h.panel().isVisible());
    EXPECT_EQ(h.panel().titleLabel()->text(), QStringLiteral("Contents"));
    EXPECT_EQ(h.panel().model().rowCount(), 0);
    EXPECT_EQ(h.panel().size(), QSize(330, 420));
}

TEST(DesktopContents, TheCheckFollowsThePlayerAcrossChapters)
{
    ContentsHarness h;
    // The last segment of the second chapter, to show that the mark stays on row 1 up to the
    // chapter's end.
    h.open(h.chapters().at(1).endSegmentIndex);
    h.show();
    h.screen->toggleContents();
    EXPECT_EQ(h.panel().model().currentRows(), QList<int>{1});
    // The accessible text joins the title, the words for the current chapter and the page label.
    EXPECT_EQ(h.panel().model().data(h.panel().model().index(1), Qt::AccessibleTextRole).toString(),
              h.chapters().at(1).title + QStringLiteral(", Current chapter, 2"));
    // Checked without running the event loop, so the model has to follow the player directly while
    // the panel is open.
    h.store.fakePlayer().setSegmentIndex(h.chapters().at(2).startSegmentIndex);
    EXPECT_EQ(h.panel().model().currentRows(), QList<int>{2});
    // Past the last segment no chapter matches, so no row is marked instead of the last one.
    h.store.fakePlayer().setSegmentIndex(h.book.plan.segments.size() + 3);
    EXPECT_TRUE(h.panel().model().currentRows().isEmpty());
}

TEST(DesktopContents, ChoosingAChapterMovesThePlayerFollowsAndCloses)
{
    ContentsHarness h;
    const ReaderChapter current = h.chapters().at(2);
    // Three segments into the chapter, so that going back to its start is a visible move.
    h.open(current.startSegmentIndex + 3);
    h.store.fakePlayer().setState(PlaybackState::paused);
    h.show();
    // Switched off first, so that the check below proves openChapter switched it on.
    h.screen->follow().setFollowsPlayback(false);
    h.screen->toggleContents();
    ASSERT_TRUE(h.panel().isVisible());

    // The current chapter goes back to its start; paused stays paused; following is on again.
    h.screen->openChapter(current);
    // The jump is the single command recorded: opening a chapter does not also tell the player to
    // play.
    EXPECT_EQ(h.store.fakePlayer().commands, QStringList{QStringLiteral("jump %1").arg(current.startSegmentIndex)});
    EXPECT_EQ(h.store.fakePlayer().segmentIndex(), current.startSegmentIndex);
    EXPECT_EQ(h.store.fakePlayer().state(), PlaybackState::paused);
    EXPECT_TRUE(h.screen->follow().followsPlayback());
    EXPECT_FALSE(h.screen->state().showContents);
    EXPECT_FALSE(h.panel().isVisible());
    EXPECT_FALSE(h.screen->state().showSearch);

    // A chapter past every block (a stale or fallback presentation): the player is asked, no
    // destination, nothing read out of range.
    ReaderChapter beyond = current;
    beyond.startSegmentIndex = h.book.plan.segments.size() + 10;
    beyond.endSegmentIndex = beyond.startSegmentIndex + 2;
    h.screen->follow().setFollowsPlayback(false);
    h.screen->openChapter(beyond);
    EXPECT_EQ(h.store.fakePlayer().commands.last(), QStringLiteral("jump %1").arg(beyond.startSegmentIndex));
    // The command was recorded, yet the position is still where the first jump put it.
    EXPECT_EQ(h.store.fakePlayer().segmentIndex(), current.startSegmentIndex);
    EXPECT_TRUE(h.screen->follow().followsPlayback());
}

TEST(DesktopContents, ClickingARowOpensTheChapterAndAClickElsewhereCloses)
{
    ContentsHarness h;
    h.open();
    h.show();
    h.screen->toggleContents();
    ASSERT_TRUE(h.panel().isVisible());
    QListView* list = h.panel().list();
    const QRect row = list->visualRect(list->model()->index(1, 0));
    // Item views take mouse events on their viewport, and visualRect answers in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(h.store.fakePlayer().segmentIndex(), h.chapters().at(1).startSegmentIndex);
    EXPECT_FALSE(h.screen->state().showContents);

    h.screen->toggleContents();
    ASSERT_TRUE(h.panel().isVisible());
    // A dismissal (what a click outside the popup does) clears the flag.
    h.panel().close();
    EXPECT_FALSE(h.screen->state().showContents);
    // If the flag had stayed set after the dismissal, this toggle would close the panel instead of
    // showing it.
    h.screen->toggleContents();
    EXPECT_TRUE(h.panel().isVisible());
}

} // namespace
} // namespace lumavoce
