/*
 * Drives a page widget over generated books of 24 to 5000 blocks and checks its geometry: where
 * scrolls land, how many rows stay alive, what a resize or a new text size does to the reading
 * position, and where the spoken-block marker is painted. Each test builds a harness, shows the
 * page, acts on it and reads back frames, counters or pixels. Block frames are in viewport
 * coordinates, so 0 is the viewport's top edge and a row scrolled past it has a negative top. The
 * recorder in the harness receives the page's events, and its counters are compared with the rows
 * that are still live.
 */
#include "views/reader/desktop_reader_page.h"

#include "library/appearance/theme_colors.h"
#include "support/views/fixture_book.h"
#include "recording_page_events.h"
#include "views/reader/desktop_selectable_text.h"
#include "views/toolkit/view_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

namespace lumavoce {
namespace {

// Runs five turns because handling one event can post another, which a single pass may leave
// waiting.
void drain()
{
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
}

struct PageHarness {
    explicit PageHarness(int blocks, QSize size = {900, 700})
        : book(makeFixtureBook(blocks))
    {
        // The size and the event receiver are set before the presentation, so the page has both
        // when it first receives blocks.
        page.resize(size);
        page.setEvents(&events);
        page.setPresentation(book.presentation);
    }
    void show()
    {
        page.show();
        drain();
    }
    // A block without a frame gives a default QRectF, which is invalid; callers that need a real
    // frame check isValid() first.
    QRectF frameOf(qsizetype index) const { return page.blockFrames().value(book.presentation->blocks.at(index).id); }
    int maxOffset() const { return page.verticalScrollBar()->maximum(); }

    FixtureBook book;
    RecordingPageEvents events;
    // Declared after the book and the recorder, so it is destroyed before them and its pointer to
    // the recorder stays valid to the end.
    DesktopReaderPage page{ViewClock::system()};
    QHash<QString, int>& created = events.created;
    QHash<QString, int>& disappeared = events.disappeared;
};

// The empty second field means there is no line rectangle: the anchor applies to the block as a
// whole.
ScrollCommand jumpTo(const QString& id, ScrollAnchor anchor = ScrollAnchor::top)
{
    return {id, std::nullopt, anchor, ScrollMotion::jump};
}

TEST(DesktopReaderPage, TopAndCentreScrollsLandOverEstimatedHeights)
{
    PageHarness h(300);
    h.show();
    const qsizetype count = h.book.presentation->blocks.size();
    // The first and last blocks reach the two clamped ends of the scroll range; the middle one has
    // room to land exactly on its anchor.
    for (const qsizetype index : {qsizetype(0), count / 2, count - 1}) {
        for (const ScrollAnchor anchor : {ScrollAnchor::top, ScrollAnchor::centre}) {
            h.page.scroll(jumpTo(h.book.presentation->blocks.at(index).id, anchor));
            const QRectF frame = h.frameOf(index);
            ASSERT_TRUE(frame.isValid()) << index;
            const double viewport = h.page.viewport()->height();
            const int offset = h.page.scrollOffset();
            // The end clamp is tested before the anchors, because a clamped scroll cannot satisfy
            // them. The offset > 0 part leaves content that fits the viewport, where the maximum
            // is also 0, to the next branch.
            if (offset == h.maxOffset() && offset > 0) {
                // Clamped at the end: the content's bottom sits on the viewport's bottom.
                EXPECT_NEAR(h.page.contentHeight() - offset, viewport, 1) << index;
            } else if (offset == 0) {
                EXPECT_NEAR(frame.top(), DesktopReaderPage::topPadding, 1) << index;
            } else if (anchor == ScrollAnchor::top) {
                EXPECT_NEAR(frame.top(), 0, 1) << index;
            } else {
                EXPECT_NEAR(frame.center().y(), viewport / 2, 1) << index;
            }
        }
    }
    // Rows above the top edge have a negative minY.
    h.page.scroll(jumpTo(h.book.presentation->blocks.at(count / 2).id));
    EXPECT_LT(h.frameOf(count / 2 - 1).top(), 0);
}

TEST(DesktopReaderPage, TheLineAnchorBringsTheLinesTopToTheTop)
{
    PageHarness h(300);
    h.show();
    const ReaderBlock& block = h.book.presentation->blocks.at(120);
    // The rectangle is relative to the block. Its top is 33, so the block's own top must land at
    // -33 to bring the line to 0.
    h.page.scroll({block.id, QRectF(0, 33, 500, 28), ScrollAnchor::top, ScrollMotion::jump});
    EXPECT_NEAR(h.page.blockFrames().value(block.id).top() + 33, 0, 1);
}

TEST(DesktopReaderPage, ScrollingThroughALongBookKeepsRowsBoundedAndReportsEachDisappearanceOnce)
{
    PageHarness h(5000);
    h.show();
    int peak = 0;
    const int step = h.page.viewport()->height() / 2;
    // The maximum is read again on each round, since it can change as estimated heights give way
    // to measured ones. Steps of half a viewport make neighbouring positions overlap, so rows are
    // not jumped over.
    for (int offset = 0; offset <= h.maxOffset(); offset += step) {
        h.page.verticalScrollBar()->setValue(offset);
        peak = std::max(peak, h.page.liveRowCount());
        if (offset > 400 * step)
            break;
    }
    EXPECT_LT(peak, 60);
    EXPECT_FALSE(h.disappeared.isEmpty());
    for (auto it = h.disappeared.constBegin(); it != h.disappeared.constEnd(); ++it) {
        const int live = h.page.row(it.key()) ? 1 : 0;
        // A row created three times and live now must have disappeared twice; one that is no
        // longer live must have disappeared as often as it was created.
        EXPECT_EQ(it.value(), h.created.value(it.key()) - live) << it.key().toStdString();
    }
}

TEST(DesktopReaderPage, AWidthOrTextSizeChangeRemeasuresAndKeepsTheTopRow)
{
    PageHarness h(300);
    h.show();
    const ReaderBlock& block = h.book.presentation->blocks.at(150);
    h.page.scroll(jumpTo(block.id));
    const int contentBefore = h.page.contentHeight();
    h.page.resize(600, 700);
    drain();
    EXPECT_NEAR(h.page.blockFrames().value(block.id).top(), 0, 1);
    // Narrower lines wrap more often, so the same text has to become taller.
    EXPECT_GT(h.page.contentHeight(), contentBefore);
    h.events.fontSize = 32;
    h.page.setFontSize(32);
    drain();
    EXPECT_NEAR(h.page.blockFrames().value(block.id).top(), 0, 1);
    // Live rows sit one below the other, 22 apart, without overlap or gap.
    QList<QRectF> frames = h.page.blockFrames().values();
    // The values do not come in order of position, so they are sorted by top before neighbours are
    // compared.
    std::sort(frames.begin(), frames.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    for (qsizetype index = 1; index < frames.size(); ++index)
        EXPECT_NEAR(frames[index].top() - frames[index - 1].bottom(), DesktopReaderPage::blockSpacing, 1);
}

TEST(DesktopReaderPage, ViewportHeightIsZeroBeforeTheFirstShowThenFollowsResizes)
{
    PageHarness h(24);
    const QList<double>& heights = h.events.viewportHeights;
    EXPECT_EQ(h.page.viewportHeight(), 0);
    h.show();
    EXPECT_EQ(h.page.viewportHeight(), h.page.viewport()->height());
    h.page.resize(900, 500);
    drain();
    EXPECT_EQ(h.page.viewportHeight(), h.page.viewport()->height());
    // One report for the first show and one for the resize; the harness's resize before showing
    // must add none.
    EXPECT_EQ(heights.size(), 2);
}

TEST(DesktopReaderPage, OnlyTheSpokenBlockHasTheMarker)
{
    PageHarness h(24);
    h.show();
    const QString spoken = h.book.presentation->blocks.at(3).id;
    const QString other = h.book.presentation->blocks.at(4).id;
    h.page.setSpokenBlockID(spoken);
    const QImage image = h.page.viewport()->grab().toImage();
    const QColor background = readerBackgroundColor(false);
    // Samples a point 12 pixels left of the frame at half its height. Frames and the grabbed image
    // share the viewport's origin, so no mapping is needed.
    auto markerPixel = [&](const QString& id) {
        const QRect frame = h.page.blockFrames().value(id).toRect();
        return image.pixelColor(frame.left() - 12, frame.center().y());
    };
    EXPECT_NE(markerPixel(spoken), background);
    EXPECT_EQ(markerPixel(other), background);
}

// A right-to-left block's lines start at its right edge: the marker stands there, not beside the
// left ends of its lines.
TEST(DesktopReaderPage, TheMarkerOfARightToLeftBlockStandsAtItsRightEdge)
{
    PageHarness h(24);
    auto presentation = std::make_shared<ReaderPresentation>(*h.book.presentation);
    ReaderBlock& block = presentation->blocks[3];
    block.text = QStringLiteral("این کتاب به زبان "
                                "فارسی است.");
    // The runs were made for the text just replaced, so they are dropped with it.
    block.colorRuns.clear();
    h.page.setPresentation(presentation);
    h.show();
    h.page.setSpokenBlockID(block.id);
    ASSERT_NE(h.page.row(block.id), nullptr);
    EXPECT_TRUE(h.page.row(block.id)->isRightToLeft());
    const QImage image = h.page.viewport()->grab().toImage();
    const QColor background = readerBackgroundColor(false);
    const QRect frame = h.page.blockFrames().value(block.id).toRect();
    // The mirror of the left-to-right check: 12 pixels beyond the right edge is painted, and the
    // same distance beyond the left edge stays background.
    EXPECT_NE(image.pixelColor(frame.right() + 12, frame.center().y()), background);
    EXPECT_EQ(image.pixelColor(frame.left() - 12, frame.center().y()), background);
}

} // namespace
} // namespace lumavoce
