/*
 * Checks the rules that tie a reader presentation to the reading plan it was made from. A small
 * valid pair of plan and presentation is built afresh for each table row, one change is applied,
 * and validation must either pass or name the expected reason. The text offsets, segment numbers
 * and block positions in the rows all refer to that sample, so changing it shifts the meaning of
 * many rows. A second test covers source ranges that may go unread, which the rows on silent
 * blocks and block boundaries also depend on.
 */
#include "reader/presentation/display_text.h"
#include "reader/presentation/presentation_validation.h"
#include "reader/reader_test_plans.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// Page 0: a title, a paragraph of two segments, a verified ornament shown as a silent block,
// and a last paragraph; page 1: one paragraph.
const QString page0 = QStringLiteral("Title\n\nHello world. Next one.\n\n\u2726\n\nEnd here.");
const QString page1 = QStringLiteral("Page two text.");

// Segments are numbered in the order they are added: 0 is the title, 1 and 2 the paragraph, 3 the
// last paragraph and 4 the text of page 1. The ornament at offset 31 is recorded as a skip and
// gets no segment.
ReadingPlan samplePlan()
{
    ReadingPlan plan = planWithPages({page0, page1});
    addSegmentOver(plan, 0, QStringLiteral("Title"), 0, ReadingStructuralRole::heading);
    addSegmentOver(plan, 0, QStringLiteral("Hello world."));
    addSegmentOver(plan, 0, QStringLiteral("Next one."));
    addSegmentOver(plan, 0, QStringLiteral("End here."));
    addSegmentOver(plan, 1, QStringLiteral("Page two text."));
    addSkip(plan, 0, 31, 1, SkippedSourceReason::decorativeOrnament);
    return plan;
}

// Id and display text are derived from the page and range, so a block built here is consistent
// with itself. A row that edits a field directly breaks that link on purpose, while one that calls
// this again keeps it. The page must be a valid index into the plan's pages.
ReaderBlock block(const ReadingPlan& plan, qint64 page, qint64 location, qint64 length, qint64 first, qint64 last)
{
    ReaderBlock result;
    result.pageIndex = page;
    result.sourceRange = {location, length};
    result.id = readerBlockID(plan.documentID, page, result.sourceRange);
    result.text = readerDisplayText(plan.sourcePages[page].canonicalText.mid(location, length));
    result.startSegmentIndex = first;
    result.endSegmentIndex = last;
    return result;
}

// The id and the page both come from the first segment, so that index must exist in the plan. A
// chapter running over several pages carries the page it starts on.
ReaderChapter chapter(const ReadingPlan& plan, qint64 first, qint64 last, const QString& title)
{
    ReaderChapter result;
    result.id = readerChapterID(plan.documentID, ReaderChapterOrigin::fallbackSection, plan.segments[first].id);
    result.title = title;
    result.startSegmentIndex = first;
    result.endSegmentIndex = last;
    result.pageIndex = plan.segments[first].pageRange.lowerBound;
    return result;
}

ReaderPresentation samplePresentation(const ReadingPlan& plan)
{
    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.extractionVersion = plan.extractionVersion;
    presentation.planVersion = plan.planVersion;
    // On page 0 the title covers 0 to 4, the paragraph 7 to 28, the ornament 31 and the last
    // paragraph 34 to 42; the gaps are line breaks. The ornament's block runs from segment 3 to 2:
    // an end one below the start means that it holds no segment, and the next block still starts
    // at 3.
    presentation.blocks = {block(plan, 0, 0, 5, 0, 0), block(plan, 0, 7, 22, 1, 2), block(plan, 0, 31, 1, 3, 2),
                           block(plan, 0, 34, 9, 3, 3), block(plan, 1, 0, 14, 4, 4)};
    presentation.blocks[0].role = ReaderBlockRole::title;
    presentation.chapters = {chapter(plan, 0, 2, QStringLiteral("Title")),
                             chapter(plan, 3, 4, QStringLiteral("Pages 1\u20132"))};
    return presentation;
}

// The change may touch the presentation, the plan or both, as a rule can be broken from either
// side.
struct Row {
    const char* name;
    std::function<void(ReaderPresentation&, ReadingPlan&)> change;
    // Empty for a presentation that must pass; "#n" for the id of block n.
    QString reason;
};

const ReaderTextColor red{1, 0, 0, 1};

} // namespace

TEST(PresentationValidation, FirstFailingCheckGivesTheReason)
{
    using P = ReaderPresentation;
    using R = ReadingPlan;
    // A change can break several rules, and the earliest check decides the reason. Removing all
    // blocks also leaves segments uncovered, for example, but "metadata" is reported. Reordering
    // the checks can therefore change the expected reasons.
    const Row rows[] = {
        {"valid", [](P&, R&) {}, {}},
        {"version 1", [](P& p, R&) { p.presentationVersion = 1; }, "metadata"},
        {"other document", [](P& p, R&) { p.documentID = QUuid::createUuid(); }, "metadata"},
        {"other plan version", [](P& p, R&) { p.planVersion += 1; }, "metadata"},
        {"plan without segments", [](P&, R& r) { r.segments.clear(); }, "metadata"},
        {"no chapters", [](P& p, R&) { p.chapters.clear(); }, "metadata"},
        {"no blocks", [](P& p, R&) { p.blocks.clear(); }, "metadata"},
        {"page listed twice", [](P&, R& r) { r.sourcePages.append(r.sourcePages[1]); }, "pages"},
        {"reading order descending",
         [](P& p, R&) {
             // Section indices have to rise strictly and name existing pages. An empty list is
             // accepted.
             p.epubLinearSectionIndices = QList<qint64>{1, 0};
         },
         "epub-reading-order"},
        {"reading order repeats",
         [](P& p, R&) {
             p.epubLinearSectionIndices = QList<qint64>{1, 1};
         },
         "epub-reading-order"},
        {"reading order negative", [](P& p, R&) { p.epubLinearSectionIndices = QList<qint64>{-1}; },
         "epub-reading-order"},
        {"reading order unknown page",
         [](P& p, R&) {
             p.epubLinearSectionIndices = QList<qint64>{0, 5};
         },
         "epub-reading-order"},
        {"reading order empty", [](P& p, R&) { p.epubLinearSectionIndices = QList<qint64>{}; }, {}},
        {"reading order both",
         [](P& p, R&) {
             p.epubLinearSectionIndices = QList<qint64>{0, 1};
         },
         {}},
        {"empty block id", [](P& p, R&) { p.blocks[1].id.clear(); }, "block"},
        {"repeated block id", [](P& p, R&) { p.blocks[1].id = p.blocks[0].id; }, "block"},
        {"block skips a segment", [](P& p, R&) { p.blocks[1].startSegmentIndex = 2; }, "block"},
        {"block on unknown page", [](P& p, R&) { p.blocks[4].pageIndex = 9; }, "block"},
        {"empty range", [](P& p, R&) { p.blocks[0].sourceRange.length = 0; }, "#0"},
        {"range past text", [](P& p, R&) { p.blocks[4].sourceRange.length = 15; }, "#4"},
        {"negative range", [](P& p, R&) { p.blocks[4].sourceRange.location = -1; }, "#4"},
        {"kept double space", [](P& p, R&) { p.blocks[1].text.replace(QStringLiteral(". "), QStringLiteral(".  ")); },
         "#1"},
        {"composed text equal",
         [](P& p, R& r) {
             // The accent is a separate character on the page and part of the letter in the block,
             // and the two must count as equal. The new page text is again 14 units long, so the
             // block's range still fits it.
             r.sourcePages[1].canonicalText = QStringLiteral("Page two cafe\u0301");
             r.segments[4].sourceText = r.sourcePages[1].canonicalText;
             p.blocks[4].text = QStringLiteral("Page two caf\u00e9");
         },
         {}},
        {"overlap", [](P& p, R& r) { p.blocks[3] = block(r, 0, 28, 15, 3, 3); }, "block-overlap"},
        {"touching ranges", [](P& p, R& r) { p.blocks[0] = block(r, 0, 0, 7, 0, 0); }, {}},
        {"run past text",
         [](P& p, R&) {
             // Run offsets refer to the block's text. "Title" has 5 units, and 1 plus 5 ends at 6.
             p.blocks[0].colorRuns = {{SourceRange{1, 5}, red}};
         },
         "block-colors"},
        {"empty run",
         [](P& p, R&) {
             p.blocks[0].colorRuns = {{SourceRange{1, 0}, red}};
         },
         "block-colors"},
        {"grey run",
         [](P& p, R&) {
             // The range is the same as in the accepted run further down, so only the colour, with
             // three equal components, can be the cause.
             p.blocks[0].colorRuns = {{SourceRange{0, 5}, ReaderTextColor{0.5, 0.5, 0.5, 1}}};
         },
         "block-colors"},
        {"runs out of order",
         [](P& p, R&) {
             // The runs do not overlap; their descending order alone is refused.
             p.blocks[0].colorRuns = {{SourceRange{2, 2}, red}, {SourceRange{0, 1}, red}};
         },
         "block-colors"},
        {"good run",
         [](P& p, R&) {
             p.blocks[0].colorRuns = {{SourceRange{0, 5}, red}};
         },
         {}},
        {"end past segments", [](P& p, R&) { p.blocks[4].endSegmentIndex = 5; }, "block-segments"},
        {"visible word before first segment",
         [](P&, R& r) {
             // The helper adds its segment at the end, so it is copied into slot 4 and the extra
             // one removed, which keeps five segments. Block 4 still starts at 0 and now shows
             // "Page" before its first segment begins.
             r.segments[4] = ReadingSegment(addSegmentOver(r, 1, QStringLiteral("two text.")));
             r.segments.removeLast();
         },
         "block-boundary"},
        {"ornament before first segment",
         [](P& p, R& r) {
             // Once the silent block is gone the last paragraph sits at index 2. Its new range, 31
             // to 42, takes in the ornament and the line breaks before segment 3, and these may
             // precede a segment because they are silent.
             p.blocks.removeAt(2);
             p.blocks[2] = block(r, 0, 31, 12, 3, 3);
         },
         {}},
        {"ornament that is not the page's",
         [](P& p, R& r) {
             p.blocks.removeAt(2);
             p.blocks[2] = block(r, 0, 31, 12, 3, 3);
             // The skip now records another character than the page has at 31, so it no longer
             // excuses the ornament, which counts as visible text.
             r.skips[0].sourceText = QStringLiteral("\u2727");
         },
         "block-boundary"},
        {"silent end two before start", [](P& p, R&) { p.blocks[2].endSegmentIndex = 1; }, "silent-block"},
        {"silent over a footer", [](P&, R& r) { r.skips[0].reason = SkippedSourceReason::repeatedFooter; },
         "silent-block"},
        {"silent over a navigation label",
         [](P&, R& r) {
             // A navigation label is silent only when the page also lists its range as omitted
             // from narration. The row after this one leaves the range out and fails.
             r.skips[0].reason = SkippedSourceReason::epubNavigationLabel;
             r.sourcePages[0].narrationOmissionRanges = SourceRanges{{31, 1}};
         },
         {}},
        {"navigation label not omitted", [](P&, R& r) { r.skips[0].reason = SkippedSourceReason::epubNavigationLabel; },
         "silent-block"},
        {"image label",
         [](P&, R& r) {
             // Image labels have their own list of ranges on the page.
             r.skips[0].reason = SkippedSourceReason::epubGenericImageLabel;
             r.sourcePages[0].genericImageLabelRanges = SourceRanges{{31, 1}};
         },
         {}},
        {"segment across two pages", [](P&, R& r) { r.segments[4].pageRange.upperBound = 2; }, "#4"},
        {"segment before previous end",
         [](P&, R& r) {
             // 15 plus 14 still ends at 29 like the original, but the segment now starts before
             // segment 1 ends at 19. The reason is the id of block 1, which holds both segments.
             r.segments[2].sourceRange = {15, 14};
         },
         "#1"},
        {"last block missing", [](P& p, R&) { p.blocks.removeLast(); }, "block-coverage"},
        {"body start inside block", [](P& p, R&) { p.bodyStartSegmentIndex = 2; }, "body-start"},
        {"body start past end", [](P& p, R&) { p.bodyStartSegmentIndex = 5; }, "body-start"},
        {"body start at block", [](P& p, R&) { p.bodyStartSegmentIndex = 1; }, {}},
        {"cover end at last segment", [](P& p, R&) { p.leadingImageCoverEndSegmentIndex = 4; }, "image-cover-end"},
        {"cover end inside block", [](P& p, R&) { p.leadingImageCoverEndSegmentIndex = 1; }, "image-cover-end"},
        {"cover end negative", [](P& p, R&) { p.leadingImageCoverEndSegmentIndex = -1; }, "image-cover-end"},
        {"cover end at boundary", [](P& p, R&) { p.leadingImageCoverEndSegmentIndex = 0; }, {}},
        {"blank title", [](P& p, R&) { p.chapters[1].title = QStringLiteral(" \n"); }, "chapter"},
        {"repeated chapter id", [](P& p, R&) { p.chapters[1].id = p.chapters[0].id; }, "chapter"},
        {"chapter page differs", [](P& p, R&) { p.chapters[1].pageIndex = 1; }, "chapter"},
        {"chapter gap", [](P& p, R&) { p.chapters[1].startSegmentIndex = 4; }, "chapter"},
        {"chapter end past segments", [](P& p, R&) { p.chapters[1].endSegmentIndex = 5; }, "chapter"},
        {"chapters stop early", [](P& p, R&) { p.chapters[1].endSegmentIndex = 3; }, "chapter-coverage"},
    };
    for (const Row& row : rows) {
        ReadingPlan plan = samplePlan();
        ReaderPresentation presentation = samplePresentation(plan);
        row.change(presentation, plan);
        QString reason = row.reason;
        // Resolved after the change, so n counts the blocks as the row left them.
        if (reason.startsWith(u'#'))
            reason = presentation.blocks[reason.mid(1).toInt()].id;
        const auto result = presentation.validate(plan);
        if (reason.isEmpty()) {
            EXPECT_TRUE(result) << row.name << ": " << result.error().reason.toStdString();
        } else if (!result) {
            EXPECT_EQ(result.error(), DocumentPresentationError::invalidPresentationMapping(reason))
                << row.name << ": " << result.error().reason.toStdString();
        } else {
            // Reached when validation passes although the row names a reason.
            ADD_FAILURE() << row.name << " passed, expected " << reason.toStdString();
        }
    }
}

TEST(PresentationValidation, SilentSourceRanges)
{
    ReadingPlan plan = samplePlan();
    const SourcePage& page = plan.sourcePages[0];
    // The skips are grouped by page index, and page 0 has just the ornament.
    const QList<SkippedSource> skips = silentSkipsByPage(plan.skips).value(0);
    ASSERT_EQ(skips.size(), 1);
    struct Case {
        qint64 location;
        qint64 length;
        bool silent;
    };
    // The page text has 43 units. An empty range is silent anywhere up to and including 43, but
    // not beyond. The range from 29 to 33 holds two line breaks, the ornament and two more;
    // starting at 28 adds the full stop of "Next one.", which has to be read.
    const Case cases[] = {
        {3, 0, true}, // empty inside the text
        {page.canonicalText.size(), 0, true},
        {page.canonicalText.size() + 1, 0, false},
        {-1, 1, false},
        {40, 10, false}, // past the end
        {29, 5, true},   // line breaks around the ornament
        {5, 2, true},
        {28, 6, false}, // a visible full stop
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSilentSourceRange(c.location, c.length, page, skips), c.silent) << c.location << "," << c.length;

    // The range at 29 is silent only through a skip with the right text on the right page. Each
    // check spoils one of these, and the last has no skip at all.
    QList<SkippedSource> changed = skips;
    changed[0].sourceText = QStringLiteral("\u2727");
    EXPECT_FALSE(isSilentSourceRange(29, 5, page, changed));
    changed = skips;
    changed[0].pageIndex = 1;
    EXPECT_FALSE(isSilentSourceRange(29, 5, page, changed));
    EXPECT_FALSE(isSilentSourceRange(29, 5, page, {}));

    // A repeated skip is kept twice under its page: grouping does not remove duplicates.
    const auto grouped = silentSkipsByPage({plan.skips[0], plan.skips[0]});
    EXPECT_EQ(grouped.size(), 1);
    EXPECT_EQ(grouped.value(0).size(), 2);
    EXPECT_TRUE(silentSkipsByPage({}).isEmpty());
}
