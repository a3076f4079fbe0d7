/*
 * Tests the widget that draws one reader block as selectable text, and the colour and type helpers
 * for reader text. Harness hands the view one input at a time through apply and records what its
 * callbacks deliver: line rectangles and selection states. Both arrive from the event loop, not
 * during the call, so a test has to drain the loop before it trusts the recorded lists, also when
 * it expects no report. The remaining tests read the document, the context menu or the measured
 * height directly.
 */
#include "views/reader/desktop_selectable_text.h"
#include "views/reader/reader_run_color.h"
#include "views/toolkit/text_styles.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace lumavoce {
namespace {

// Takes several turns because handling one event can post another, for example a layout pass that
// then queues a report.
void drain()
{
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
}

// Both segment indexes are 0, so the block covers that one segment. The id matters to tests that
// hand a view a second block: the same id means new content, another id means a reassigned view.
ReaderBlock blockWith(const QString& text, ReaderBlockRole role = ReaderBlockRole::body,
                      const QString& id = QStringLiteral("b1"))
{
    ReaderBlock block;
    block.id = id;
    block.text = text;
    block.role = role;
    block.startSegmentIndex = 0;
    block.endSegmentIndex = 0;
    return block;
}

// Long enough to wrap at the widths of 200 and 320 used below, which the tests of moving lines and
// of height depend on.
const QString longText = QStringLiteral(
    "The lamp was lit an hour before sunset, as it had been every evening for forty years. Wind pressed against "
    "the glass and the old tower answered with a low, patient hum. She counted the ships by their lights.");

struct Harness {
    Harness()
    {
        view.resize(320, 400);
        view.show();
        view.onLineLayout = [this](TextRange range, QRectF rect) { reports.append({range, rect}); };
        view.onSelectionChanged = [this](bool selected) { selections.append(selected); };
    }
    // Replaces the block, the offset and the highlights and leaves the other input fields alone,
    // so a flag set on input beforehand survives. Leaving out the highlights clears earlier ones.
    // The block id stays b1, so repeated calls update one block.
    void apply(std::optional<qint64> offset, const QString& text = longText, QList<TextRange> highlights = {})
    {
        input.block = blockWith(text);
        input.spokenOffset = offset;
        input.highlights = highlights;
        view.apply(input, nullptr);
    }
    DesktopSelectableText view;
    DesktopTextViewInput input;
    QList<std::pair<TextRange, QRectF>> reports;
    QList<bool> selections;
};

TEST(ReaderRunColor, DarkColoursStayLegibleAndLightOnesAreKept)
{
    struct Case {
        ReaderTextColor stored;
        double red, green, blue, alpha;
    };
    // The expected values fit a mix towards white, where a channel c becomes c + (1 - c) * m and m
    // depends on the colour: black gives 0.5929, pure red keeps its 1 and lifts the other two to
    // 0.3873. Half-transparent black is lifted further and its alpha raised from 0.5 to 0.85.
    // White has nothing to gain and stays.
    const Case dark[] = {
        {{0, 0, 0, 1}, 0.5929, 0.5929, 0.5929, 1},
        {{1, 0, 0, 1}, 1, 0.3873, 0.3873, 1},
        {{0, 0, 1, 1}, 0.5436, 0.5436, 1, 1},
        {{0, 0, 0, 0.5}, 0.664, 0.664, 0.664, 0.85},
        {{1, 1, 1, 1}, 1, 1, 1, 1},
    };
    for (const Case& c : dark) {
        const QColor color = readerRunColor(c.stored, true);
        EXPECT_NEAR(color.redF(), c.red, 0.002);
        EXPECT_NEAR(color.greenF(), c.green, 0.002);
        EXPECT_NEAR(color.blueF(), c.blue, 0.002);
        EXPECT_NEAR(color.alphaF(), c.alpha, 0.002);
    }
    // Outside dark mode the stored values pass through, the low alpha included.
    const QColor light = readerRunColor({0.2, 0.4, 0.6, 0.3}, false);
    EXPECT_NEAR(light.redF(), 0.2, 0.001);
    EXPECT_NEAR(light.greenF(), 0.4, 0.001);
    EXPECT_NEAR(light.blueF(), 0.6, 0.001);
    EXPECT_NEAR(light.alphaF(), 0.3, 0.001);
}

TEST(ReaderBlockType, RoleFactorsWeightsAndLineSpacingAtTwenty)
{
    struct Case {
        ReaderBlockRole role;
        double size;
        QFont::Weight weight;
        double spacing;
    };
    // At a base size of 20 the title factor is 1.6 and the heading factor 1.2, the rest keep 20.
    // Line spacing is 0.28 of the resulting size, so a title gets 32 * 0.28 = 8.96 and body text
    // 20 * 0.28 = 5.6.
    const Case cases[] = {
        {ReaderBlockRole::title, 32, QFont::DemiBold, 8.96}, {ReaderBlockRole::heading, 24, QFont::DemiBold, 6.72},
        {ReaderBlockRole::subtitle, 20, QFont::Normal, 5.6}, {ReaderBlockRole::body, 20, QFont::Normal, 5.6},
        {ReaderBlockRole::list, 20, QFont::Normal, 5.6},
    };
    for (const Case& c : cases) {
        const ReaderBlockType type = readerBlockType(c.role, 20);
        EXPECT_DOUBLE_EQ(type.pixelSize, c.size);
        EXPECT_EQ(type.weight, c.weight);
        EXPECT_NEAR(type.lineSpacing, c.spacing, 1e-9);
    }
}

TEST(DesktopSelectableText, ShowsTextCharacterForCharacterWithRunsAndHighlightsThatFit)
{
    Harness h;
    ReaderBlock block = blockWith(QStringLiteral("<b>x</b> and *y* stay"));
    // The text has 21 characters. The run at 18 with length 10 would end at 28 and the one at -1
    // starts before the text, so both are left out whole, not clipped. The valid run on "and"
    // comes last to show that a bad run does not end the loop.
    block.colorRuns = {{SourceRange{0, 3}, {1, 0, 0, 1}},
                       {SourceRange{-1, 2}, {0, 1, 0, 1}},
                       {SourceRange{18, 10}, {0, 0, 1, 1}},
                       {SourceRange{9, 3}, {0, 0, 1, 1}}};
    // Set on the input directly, since Harness::apply would put in a block without colour runs.
    h.input.block = block;
    // The first highlight covers "*y*". The others start before the text or end at 25, past its 21
    // characters.
    h.input.highlights = {{13, 3}, {-1, 1}, {20, 5}};
    h.view.apply(h.input, nullptr);
    EXPECT_EQ(h.view.toPlainText(), QStringLiteral("<b>x</b> and *y* stay"));
    EXPECT_EQ(h.view.objectName(), QStringLiteral("readerBlock-b1"));
    QTextCursor cursor(h.view.document());
    auto colourAt = [&](int position) {
        // QTextCursor::charFormat describes the character before the cursor, so reading the
        // character at a position needs the cursor one further on.
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    };
    EXPECT_EQ(colourAt(1), readerRunColor({1, 0, 0, 1}, false));
    EXPECT_EQ(colourAt(10), readerRunColor({0, 0, 1, 1}, false));
    EXPECT_NE(colourAt(19), readerRunColor({0, 0, 1, 1}, false)); // the run past the end is skipped
    // Cursor position 14 reads character 13, the first of the highlighted "*y*". Position 4 below
    // reads the "x", which has no highlight.
    cursor.setPosition(14);
    EXPECT_EQ(cursor.charFormat().background().style(), Qt::SolidPattern);
    cursor.setPosition(4);
    EXPECT_NE(cursor.charFormat().background().style(), Qt::SolidPattern);
    // The same input again rebuilds nothing.
    const int rebuilds = h.view.contentRebuilds();
    h.view.apply(h.input, nullptr);
    EXPECT_EQ(h.view.contentRebuilds(), rebuilds);
}

TEST(DesktopSelectableText, NewTextKeepsASelectionInsideItAndDropsOneBeyondIt)
{
    for (const bool inside : {true, false}) {
        Harness h;
        h.apply(std::nullopt, QStringLiteral("A long first text for selecting."));
        QTextCursor selection(h.view.document());
        // The new text has 13 characters. A selection from 2 to 6 fits and is kept by position,
        // although other letters now stand there. One from 10 to 25 starts inside but ends beyond,
        // and is dropped, not shortened.
        selection.setPosition(inside ? 2 : 10);
        selection.setPosition(inside ? 6 : 25, QTextCursor::KeepAnchor);
        h.view.setTextCursor(selection);
        h.apply(std::nullopt, QStringLiteral("A short text."));
        EXPECT_EQ(h.view.textCursor().hasSelection(), inside) << inside;
        if (inside) {
            EXPECT_EQ(h.view.selectedRange().location, 2);
            EXPECT_EQ(h.view.selectedRange().length, 4);
        }
    }
}

TEST(DesktopSelectableText, ReportsTheSpokenLineOnceAndAgainOnlyWhenItMoves)
{
    Harness h;
    h.apply(0);
    drain();
    ASSERT_EQ(h.reports.size(), 1);
    EXPECT_EQ(h.reports[0].first.location, 0);
    EXPECT_DOUBLE_EQ(h.reports[0].second.top(), DesktopSelectableText::verticalInset);
    ASSERT_TRUE(h.view.bandRange());

    // Another offset on the same line and a relayout at the same width: no new report.
    h.apply(3);
    h.view.resize(320, 401);
    drain();
    EXPECT_EQ(h.reports.size(), 1);

    // Out of the text: no band, no report, and the memory is cleared.
    for (const qint64 outside : {qint64(longText.size()), qint64(-1)}) {
        // The text's length is the first offset outside it, since the last character sits at
        // length - 1.
        h.apply(outside);
        drain();
        EXPECT_FALSE(h.view.bandRange());
        EXPECT_EQ(h.reports.size(), 1);
    }
    h.apply(3);
    drain();
    EXPECT_EQ(h.reports.size(), 2); // the same line as before, reported again

    // A width change that moves the line's rectangle or range reports anew.
    h.view.resize(200, 400);
    drain();
    EXPECT_EQ(h.reports.size(), 3);

    // Two line changes in one event-loop turn: one report, the newer.
    const qint64 later = longText.size() - 3;
    h.apply(60);
    h.apply(later);
    drain();
    ASSERT_EQ(h.reports.size(), 4);
    EXPECT_TRUE(h.reports.last().first.contains(later));
    EXPECT_GT(h.reports.last().second.top(), DesktopSelectableText::verticalInset);
}

TEST(DesktopSelectableText, AQueuedReportOfADeletedOrReassignedViewNeverCallsOut)
{
    // Declared outside the inner scope so that the reference in the callback would still be valid
    // if a report arrived after the view is gone.
    int calls = 0;
    {
        auto view = std::make_unique<DesktopSelectableText>();
        view->resize(300, 300);
        view->show();
        view->onLineLayout = [&](TextRange, QRectF) { ++calls; };
        view->apply({blockWith(longText), 20, 0, {}, false, false, {}}, nullptr);
    }
    // The view was destroyed with its report still waiting in the queue. Delivering the remaining
    // events must not reach the callback.
    drain();
    EXPECT_EQ(calls, 0);

    DesktopSelectableText view;
    view.resize(300, 300);
    view.show();
    view.onLineLayout = [&](TextRange, QRectF) { ++calls; };
    view.apply({blockWith(longText), 20, 0, {}, false, false, {}}, nullptr);
    // Another block id with no spoken offset, applied before the loop runs. The report waiting for
    // b1 must not go out now that the view shows b2.
    view.apply({blockWith(QStringLiteral("Another block."), ReaderBlockRole::body, QStringLiteral("b2")),
                20,
                {},
                {},
                false,
                false,
                {}},
               nullptr);
    drain();
    EXPECT_EQ(calls, 0);
}

TEST(DesktopSelectableText, MenusFollowSelectionAndListening)
{
    struct Case {
        bool selection;
        bool listening;
        QList<TextRange> highlights;
        QStringList top;
    };
    // The selection runs from 4 to 8. A highlight at 6 with length 5 shares characters 6 and 7, so
    // it can be removed. One at 8 merely touches the selection's end and does not count. An empty
    // string stands for a separator.
    const Case cases[] = {
        {true,
         true,
         {TextRange{6, 5}},
         {QStringLiteral("Listen from This Passage"), QStringLiteral("Highlight"), QStringLiteral("Remove Highlight"),
          QString()}},
        // No highlight under the selection: nothing to remove.
        {true,
         true,
         {TextRange{8, 3}},
         {QStringLiteral("Listen from This Passage"), QStringLiteral("Highlight"), QString()}},
        {true, false, {}, {QStringLiteral("Highlight"), QString()}},
        {false, true, {TextRange{0, 4}}, {QStringLiteral("Listen from This Passage")}},
        {false, false, {}, {}},
    };
    for (const Case& c : cases) {
        Harness h;
        // Has to be set before apply, which passes the input on to the view.
        h.input.allowsListening = c.listening;
        h.apply(std::nullopt, longText, c.highlights);
        if (c.selection) {
            QTextCursor selection(h.view.document());
            selection.setPosition(4);
            selection.setPosition(8, QTextCursor::KeepAnchor);
            h.view.setTextCursor(selection);
        }
        // The caller owns the menu that buildContextMenu returns.
        std::unique_ptr<QMenu> menu(h.view.buildContextMenu());
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(titles.mid(0, c.top.size()), c.top);
        EXPECT_FALSE(titles.contains(QStringLiteral("Highlight")) && !c.selection);
        EXPECT_EQ(titles.contains(QStringLiteral("Listen from This Passage")), c.listening);
        EXPECT_GT(titles.size(), c.top.size()); // the standard items follow
    }
}

TEST(DesktopSelectableText, SelectionReportsAreQueuedWithTheStateAtDelivery)
{
    Harness h;
    h.apply(std::nullopt);
    QTextCursor selection(h.view.document());
    selection.setPosition(4);
    selection.setPosition(8, QTextCursor::KeepAnchor);
    h.view.setTextCursor(selection);
    // Nothing may be reported from inside setTextCursor. The checks after draining look at the
    // last entry, so the number of reports is left open.
    EXPECT_TRUE(h.selections.isEmpty());
    drain();
    ASSERT_FALSE(h.selections.isEmpty());
    EXPECT_TRUE(h.selections.last());
    // A fresh cursor stands at position 0 without an anchor, so setting it clears the selection.
    QTextCursor cleared(h.view.document());
    h.view.setTextCursor(cleared);
    drain();
    EXPECT_FALSE(h.selections.last());
}

TEST(DesktopSelectableText, HeightForWidthIsTheLaidOutHeightPlusTheInsets)
{
    const ReaderBlock block = blockWith(longText);
    // A width of zero or less gives no height at all, not a height of 0.
    EXPECT_FALSE(DesktopSelectableText::measuredHeight(block, 20, 0));
    EXPECT_FALSE(DesktopSelectableText::measuredHeight(block, 20, -5));
    const auto narrow = DesktopSelectableText::measuredHeight(block, 20, 200);
    const auto wide = DesktopSelectableText::measuredHeight(block, 20, 800);
    ASSERT_TRUE(narrow && wide);
    EXPECT_GT(*narrow, *wide);

    // Rebuilds the expected layout by hand: no margin, the serif font at 20 and 5.6 between lines.
    // The 6 added below is the top and bottom inset together, and rounding up keeps a fraction of
    // a pixel from cutting off the last line.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(serifFont(20));
    document.setPlainText(longText);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(5.6, QTextBlockFormat::LineDistanceHeight);
    all.setBlockFormat(format);
    document.setTextWidth(200);
    EXPECT_EQ(*narrow, int(std::ceil(document.documentLayout()->documentSize().height() + 6)));

    // The live view lays its text out exactly as measured.
    Harness h;
    // The harness leaves the text size at the input's default, so the match also depends on that
    // default being 20.
    h.view.resize(200, *narrow);
    h.apply(std::nullopt);
    EXPECT_EQ(h.view.heightForWidth(200), *narrow);
}

} // namespace
} // namespace lumavoce
