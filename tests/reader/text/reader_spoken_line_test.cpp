/*
 * Tests what keeps the spoken line in view while a book is read aloud. A segment is first mapped
 * to its visible characters in the displayed block, and elapsed playback time then picks one of
 * them. Separate tests cover the gate that decides whether a click on a paragraph may start
 * playback, the rule for scrolling to a line, and the time after which the controls may hide.
 * Times are passed in as plain numbers or dates, so no test has to wait, and odd values such as
 * NaN and infinity have to give a harmless answer.
 */
#include "reader/presentation/display_text.h"
#include "reader/reader_test_plans.h"
#include "reader/text/reader_follow_policy.h"
#include "reader/text/reader_paragraph_playback_gate.h"
#include "reader/text/reader_spoken_line_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// "Before it: " occupies display 0...9, then "abc  de" (shown as "abc de") starts at 11.
struct Fixture {
    ReadingPlan plan = planWithPages({QStringLiteral("Before it: abc  de.  More"), QStringLiteral("Other.")});
    ReaderBlock block;

    Fixture()
    {
        // Together the three segments cover the page except for the space at 10. The middle one
        // takes source offsets 11 to 17, with its double space at 14 and 15.
        addSegmentOver(plan, 0, QStringLiteral("Before it:"));
        addSegmentOver(plan, 0, QStringLiteral("abc  de"));
        addSegmentOver(plan, 0, QStringLiteral(".  More"));
        block.id = QStringLiteral("block");
        block.pageIndex = 0;
        block.sourceRange = {0, plan.sourcePages[0].canonicalText.size()};
        block.text = readerDisplayText(plan.sourcePages[0].canonicalText);
        block.startSegmentIndex = 0;
        block.endSegmentIndex = 2;
    }

    // Takes the segment as an argument so that a test can pass a changed copy while the plan keeps
    // the original.
    std::optional<ReaderSpokenLineProgress> progress(const ReadingSegment& segment) const
    {
        return ReaderSpokenLineProgress::make(segment, block, plan.sourcePages[0]);
    }
};

} // namespace

TEST(ReaderSpokenLineProgress, OffsetsOfVisibleCharacters)
{
    Fixture f;
    const auto progress = f.progress(f.plan.segments[1]);
    ASSERT_TRUE(progress);
    // Offset 14 is missing because it is the collapsed space, which can't be the spoken character.
    // The display range still includes it: six units from 11, against seven in the source.
    EXPECT_EQ(progress->offsets(), (QList<qint64>{11, 12, 13, 15, 16}));
    EXPECT_EQ(progress->displayRange(), (TextRange{11, 6}));
    EXPECT_EQ(progress->segmentID(), f.plan.segments[1].id);
    EXPECT_EQ(progress->blockID(), QStringLiteral("block"));

    struct Case {
        double elapsed, duration, before, after;
        qint64 offset;
    };
    // Elapsed time is set against the duration less the pauses at both ends. With 2 seconds and
    // pauses of 0.5, the spoken part runs from 0.5 to 1.5, so 1 is half way and gives the third of
    // five characters, at 13. Times outside it hold the first or last character. Where no spoken
    // time is left, as with two pauses of 1, or a value is not finite, the first character is
    // returned.
    const Case cases[] = {
        {0, 2, 0, 0, 11},   {1, 2, 0, 0, 13},          {2, 2, 0, 0, 16},          {5, 2, 0, 0, 16},
        {-1, 2, 0, 0, 11},  {0.4, 2, 0.5, 0.5, 11},    {1, 2, 0.5, 0.5, 13},      {1.8, 2, 0.5, 0.5, 16},
        {1, 2, -3, -3, 13}, {notANumber, 2, 0, 0, 11}, {1, 0, 0, 0, 11},          {1, -2, 0, 0, 11},
        {1, 2, 1, 1, 11},   {1, infinity, 0, 0, 11},   {1, 2, notANumber, 0, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress->offset(c.elapsed, c.duration, c.before, c.after), c.offset)
            << c.elapsed << " " << c.duration << " " << c.before << " " << c.after;
}

TEST(ReaderSpokenLineProgress, NoneWhenTheSegmentCannotBeShown)
{
    struct Case {
        const char* name;
        std::function<void(ReadingSegment&, ReaderBlock&)> change;
    };
    const Case cases[] = {
        {"two pages", [](ReadingSegment& s, ReaderBlock&) { s.pageRange.upperBound = 1; }},
        {"changed text", [](ReadingSegment& s, ReaderBlock&) { s.sourceText = QStringLiteral("abc  dx"); }},
        {"before the block",
         [](ReadingSegment&, ReaderBlock& b) {
             // The block now starts one unit into the segment. Its text is changed to suit the new
             // range, so that the refusal comes from the part left outside.
             b.sourceRange = {12, 13};
             b.text = QStringLiteral("bc de. More");
         }},
        {"after the block",
         [](ReadingSegment&, ReaderBlock& b) {
             // The block now ends after offset 14, so the "de" of the segment falls outside it.
             b.sourceRange = {0, 15};
             b.text = QStringLiteral("Before it: abc");
         }},
        {"silent block", [](ReadingSegment&, ReaderBlock& b) { b.endSegmentIndex = b.startSegmentIndex - 1; }},
        {"other document", [](ReadingSegment& s, ReaderBlock&) { s.documentID = QUuid::createUuid(); }},
        {"block text empty", [](ReadingSegment&, ReaderBlock& b) { b.text.clear(); }},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, since a change may alter the block.
        Fixture f;
        ReadingSegment segment = f.plan.segments[1];
        c.change(segment, f.block);
        EXPECT_FALSE(f.progress(segment)) << c.name;
    }

    // A segment over white space only shows as one collapsed space.
    Fixture f;
    ReadingSegment space = f.plan.segments[1];
    // The range and text agree with the page, so nothing is wrong with the segment except that it
    // has no visible character to point at.
    space.sourceRange = {14, 2};
    space.sourceText = QStringLiteral("  ");
    EXPECT_FALSE(f.progress(space));
}

TEST(ReaderParagraphPlaybackGate, TicketsAndQuietTime)
{
    ReaderParagraphPlaybackGate fresh;
    EXPECT_EQ(fresh.beginClick(3.0), 1u);
    EXPECT_TRUE(fresh.mayListen(1, 3.5));
    // Each copy begins with ticket 1 still valid, then loses it in a different way: by a scroll,
    // by a second click, or by being invalidated. The late time of 10.0 rules out the quiet period
    // as the cause.
    ReaderParagraphPlaybackGate scrolled = fresh;
    scrolled.noteScroll(4.0);
    EXPECT_FALSE(scrolled.mayListen(1, 10.0));
    ReaderParagraphPlaybackGate clicked = fresh;
    EXPECT_EQ(clicked.beginClick(3.1), 2u);
    EXPECT_FALSE(clicked.mayListen(1, 10.0));
    fresh.invalidate();
    EXPECT_FALSE(fresh.mayListen(1, 10.0));

    ReaderParagraphPlaybackGate gate;
    gate.noteScroll(10.0);
    EXPECT_EQ(gate.generation(), 1u);
    // A click 0.2 seconds after the scroll is refused with ticket 0, yet it still moves the
    // generation on to 2. The click at 10.5 is accepted and therefore gets 3.
    EXPECT_EQ(gate.beginClick(10.2), 0u);
    EXPECT_EQ(gate.generation(), 2u);
    EXPECT_EQ(gate.beginClick(10.5), 3u);
    EXPECT_FALSE(gate.mayListen(3, 10.3)); // too soon after the scroll
    EXPECT_TRUE(gate.mayListen(3, 10.6));
    EXPECT_FALSE(gate.mayListen(3, notANumber));
    EXPECT_EQ(gate.beginClick(infinity), 0u);

    ReaderParagraphPlaybackGate odd;
    // After a scroll at an unknown time no quiet period can be measured, so even a much later
    // click is refused.
    odd.noteScroll(notANumber);
    EXPECT_EQ(odd.beginClick(100), 0u);

    ReaderParagraphPlaybackGate top = ReaderParagraphPlaybackGate::startingAt(std::numeric_limits<quint64>::max());
    // The counter is unsigned, so one step beyond its largest value wraps round to 0.
    top.invalidate();
    EXPECT_EQ(top.generation(), 0u);

    EXPECT_GT(readerUptimeSeconds(), 0.0);
}

TEST(ReaderFollowPolicy, LineNeedsScroll)
{
    struct Case {
        double top, bottom, viewport;
        std::optional<double> content;
        bool scroll;
    };
    const Case cases[] = {
        {-3, 17, 500, std::nullopt, true},
        {-1, 19, 500, std::nullopt, false},
        {390, 410, 500, 2000.0, false},
        {395, 415, 500, 2000.0, true},
        {395, 415, 500, 501.0, false},
        {395, 415, 500, std::nullopt, true},
        {395, 415, 500, infinity, true},
        {480, 503, 500, 501.0, true},
        {0, 450, 500, std::nullopt, false},
        {-3, 17, 0, std::nullopt, false},
        {-3, 17, -5, std::nullopt, false},
        {-3, 17, infinity, std::nullopt, false},
        {-3, -3, 500, std::nullopt, false}, // zero height
        {-notANumber, 17, 500, std::nullopt, false},
        {-3, infinity, 500, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readerLineNeedsScroll(QRectF(0, c.top, 100, c.bottom - c.top), c.viewport, c.content), c.scroll)
            << c.top << "-" << c.bottom << " in " << c.viewport;
}

TEST(ReaderFollowPolicy, ChromeHidesFourSecondsAfterActivityWhilePlaying)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    ReaderChromePolicy policy;
    EXPECT_FALSE(policy.mayHide(now));
    policy.noteActivity(now, true);
    EXPECT_FALSE(policy.mayHide(now.addMSecs(3999)));
    // The limit is inclusive: hiding is allowed at exactly four seconds, but not a millisecond
    // before.
    EXPECT_TRUE(policy.mayHide(now.addSecs(4)));
    // Activity while nothing plays clears the hiding time set before, so the controls stay however
    // long one waits.
    policy.noteActivity(now, false);
    EXPECT_FALSE(policy.hideAfter);
    EXPECT_FALSE(policy.mayHide(now.addSecs(100)));
}
