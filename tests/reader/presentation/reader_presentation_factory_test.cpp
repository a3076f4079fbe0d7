/*
 * Checks how a reading plan is turned into a reader presentation: segments are joined into draft
 * blocks, blocks get roles and ids, and chapters come from headings or, when those are too few,
 * from page spans. Plans are built by hand, with segments added in reading order because many
 * expected numbers are indices into plan.segments. Some tests run the whole path through
 * makeFallback and others call a single stage, so a broken rule shows up close to its cause.
 */
#include "reader/presentation/reader_presentation_factory.h"
#include "reader/reader_test_plans.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;
namespace Factory = lumavoce::ReaderPresentationFactory;

namespace {

using Role = ReadingStructuralRole;

// Two segments "One." and "Two." separated by `gap` on one page; the number of drafts.
qsizetype draftsAcross(const QString& gap, Role role = Role::paragraph, bool skipInGap = false,
                       const Factory::ParagraphBreakTest& test = {})
{
    // Both texts are four units long, so the second segment starts at 4 + gap.size(): with a
    // two-unit gap the segments cover 0-4 and 6-10.
    ReadingPlan plan = planWithPages({QStringLiteral("One.") + gap + QStringLiteral("Two.")});
    addSegment(plan, 0, 0, 4, role);
    addSegment(plan, 0, 4 + gap.size(), 4, role);
    // The skip covers exactly the gap, so it touches both segments without overlapping either.
    if (skipInGap)
        addSkip(plan, 0, 4, gap.size(), SkippedSourceReason::standalonePageNumber);
    return Factory::draftBlocks(plan, test).size();
}

QStringList titles(const QList<ReaderChapter>& chapters)
{
    QStringList result;
    for (const ReaderChapter& chapter : chapters)
        result.append(chapter.title);
    return result;
}

} // namespace

TEST(ReaderPresentationFactory, JoiningSegmentsIntoBlocks)
{
    struct Case {
        const char* name;
        QString gap;
        Role role;
        bool skip;
        qsizetype drafts;
    };
    // Paragraphs need two line breaks to split, with CR LF counted as one break, while headings
    // and list items split at a single break. Spaces alone join. A gap with visible text splits
    // even if no skip accounts for it, and a skip splits even over spaces that would otherwise
    // join: "spaces only" gives 1 draft, "skip over plain spaces" gives 2.
    const Case cases[] = {
        {"one line feed", QStringLiteral("\n"), Role::paragraph, false, 1},
        {"two line feeds", QStringLiteral("\n\n"), Role::paragraph, false, 2},
        {"line feed, space, tab, line feed", QStringLiteral("\n \t\n"), Role::paragraph, false, 2},
        {"CR LF CR LF", QStringLiteral("\r\n\r\n"), Role::paragraph, false, 2},
        {"headings across a line feed", QStringLiteral("\n"), Role::heading, false, 2},
        {"list items across a line feed", QStringLiteral("\n"), Role::listItem, false, 2},
        {"headings across spaces", QStringLiteral("  "), Role::heading, false, 1},
        {"spaces only", QStringLiteral("   "), Role::paragraph, false, 1},
        {"touching", QString(), Role::paragraph, false, 1},
        {"stray visible text", QStringLiteral(" 12 "), Role::paragraph, false, 2},
        {"skipped page number", QStringLiteral(" 12 "), Role::paragraph, true, 2},
        {"skip over plain spaces", QStringLiteral("  "), Role::paragraph, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draftsAcross(c.gap, c.role, c.skip), c.drafts) << c.name;

    int asked = 0;
    // Answers true each time, so the lone line feed that joins paragraphs in the table above now
    // gives two drafts. The checks inside prove that the segments arrive in reading order,
    // together with their page index.
    const Factory::ParagraphBreakTest splits = [&](const ReadingSegment& previous, const ReadingSegment& next,
                                                   qint64 page) {
        ++asked;
        EXPECT_EQ(previous.sourceText, QStringLiteral("One."));
        EXPECT_EQ(next.sourceText, QStringLiteral("Two."));
        EXPECT_EQ(page, 0);
        return true;
    };
    EXPECT_EQ(draftsAcross(QStringLiteral("\n"), Role::paragraph, false, splits), 2);
    EXPECT_EQ(draftsAcross(QStringLiteral(" "), Role::paragraph, false, splits), 1); // asked only at a line break
    EXPECT_EQ(asked, 1);
}

TEST(ReaderPresentationFactory, UnmappableSegmentsEndBlocksAndJoinNone)
{
    ReadingPlan plan = planWithPages({QStringLiteral("Aa. Bb. Cc. Dd."), QStringLiteral("Page one.")});
    addSegmentOver(plan, 0, QStringLiteral("Aa."));
    // The helper returns a reference into plan.segments, so a segment can be altered after it is
    // built. The reference is used at once because the next append may move the list's storage.
    addSegmentOver(plan, 0, QStringLiteral("Bb.")).pageRange.upperBound = 1; // spans two pages
    addSegmentOver(plan, 0, QStringLiteral("Cc."));
    addSegmentOver(plan, 0, QStringLiteral("Dd.")).sourceText = QStringLiteral("Ee."); // text changed
    const QList<Factory::DraftBlock> drafts = Factory::draftBlocks(plan);
    // Segments 1 and 3 give no draft but still count in the numbering, so the second draft runs
    // from 2 to 2.
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].text, QStringLiteral("Aa."));
    EXPECT_EQ(drafts[1].startSegmentIndex, 2);
    EXPECT_EQ(drafts[1].endSegmentIndex, 2);

    // Two pages of index 4: the first one's text serves every segment of page 4.
    ReadingPlan twice = planWithPages({QStringLiteral("First text.")});
    twice.sourcePages[0].pageIndex = 4;
    SourcePage second = twice.sourcePages[0];
    second.canonicalText = QStringLiteral("Other text.");
    twice.sourcePages.append(second);
    // Both segments cover 0-11 and both texts are 11 units long, so only a comparison with the
    // page text can tell them apart. The second one fails it, because the first page with index 4
    // reads differently there.
    addSegment(twice, 4, 0, 11).sourceText = QStringLiteral("First text.");
    addSegment(twice, 4, 0, 11).sourceText = QStringLiteral("Other text.");
    const QList<Factory::DraftBlock> fromFirst = Factory::draftBlocks(twice);
    ASSERT_EQ(fromFirst.size(), 1);
    EXPECT_EQ(fromFirst[0].text, QStringLiteral("First text."));
}

TEST(ReaderPresentationFactory, FallbackTitleAndSubtitles)
{
    // The offsets on the page are T 0, S1 3, S2 7, H 11 and Body. 14, with a blank line after each
    // heading so that each one becomes a block of its own.
    ReadingPlan plan = planWithPages({QStringLiteral("T\n\nS1\n\nS2\n\nH\n\nBody.")});
    for (const char* heading : {"T", "S1", "S2", "H"})
        addSegmentOver(plan, 0, QString::fromLatin1(heading), 0, Role::heading);
    addSegmentOver(plan, 0, QStringLiteral("Body."));
    const ReaderPresentation presentation = Factory::makeFallback(plan, 10, false);
    ASSERT_EQ(presentation.blocks.size(), 5);
    // The first heading becomes the title and the next two become subtitles. The one after those
    // keeps the heading role, so subtitles stop at two.
    const QList<ReaderBlockRole> roles{ReaderBlockRole::title, ReaderBlockRole::subtitle, ReaderBlockRole::subtitle,
                                       ReaderBlockRole::heading, ReaderBlockRole::body};
    for (qsizetype index = 0; index < roles.size(); ++index)
        EXPECT_EQ(presentation.blocks[index].role, roles[index]) << index;
    EXPECT_EQ(presentation.blocks[4].id, readerBlockID(plan.documentID, 0, {14, 5}));
    EXPECT_EQ(presentation.presentationVersion, 2);
    EXPECT_EQ(presentation.planVersion, plan.planVersion);
    // The title at segment 0 and the heading H merge (only headings between): one candidate is
    // too few, so the chapters are page spans.
    EXPECT_EQ(titles(presentation.chapters), QStringList{"Page 1"});
    // GoogleTest evaluates the streamed part only when the check fails, so error() is not called
    // on a valid result.
    EXPECT_TRUE(presentation.validate(plan)) << presentation.validate(plan).error().reason.toStdString();
}

TEST(ReaderPresentationFactory, PageSpanChapters)
{
    // One heading only: page spans instead of heading chapters.
    QStringList pages;
    for (int page = 0; page < 25; ++page)
        pages.append(page == 0 ? QStringLiteral("Heading\n\nText.") : QStringLiteral("Text."));
    ReadingPlan plan = planWithPages(pages);
    // Page 0 holds two segments, the heading at 0 and its text at 1, so on the later pages the
    // segment index is the page index plus one.
    addSegmentOver(plan, 0, QStringLiteral("Heading"), 0, Role::heading);
    for (int page = 0; page < 25; ++page)
        addSegmentOver(plan, page, QStringLiteral("Text."));
    const ReaderPresentation pdf = Factory::makeFallback(plan, 10, false);
    EXPECT_EQ(titles(pdf.chapters), (QStringList{"Pages 1\u201310", "Pages 11\u201320", "Pages 21\u201325"}));
    // The second span starts at page index 10, whose only segment is 10 + 1 = 11.
    EXPECT_EQ(pdf.chapters[1].startSegmentIndex, 11);
    EXPECT_EQ(pdf.chapters[1].origin, ReaderChapterOrigin::fallbackSection);
    EXPECT_TRUE(pdf.validate(plan));
    // A span of 1 gives one chapter per page, 25 in all, although page 0 has two segments. The
    // last argument switches the wording from pages to sections.
    const ReaderPresentation epub = Factory::makeFallback(plan, 1, true);
    ASSERT_EQ(epub.chapters.size(), 25);
    EXPECT_EQ(epub.chapters[0].title, QStringLiteral("Section 1"));
    EXPECT_EQ(epub.chapters[1].title, QStringLiteral("Section 2"));

    // Both bounds are zero-based and inclusive while titles count from one, so 7 to 7 reads as
    // page 8 and 1 to 2 as sections 2 to 3.
    EXPECT_EQ(Factory::sectionTitle(7, 7, false), QStringLiteral("Page 8"));
    EXPECT_EQ(Factory::sectionTitle(1, 2, true), QStringLiteral("Sections 2\u20133"));
    EXPECT_EQ(Factory::fallbackSections(plan, 0).size(), 26); // every segment its own; assembly raises span to 1
}

TEST(ReaderPresentationFactory, ChapterCandidates)
{
    // The headings sit on the second page, so none becomes the title.
    ReadingPlan plan = planWithPages(
        {QStringLiteral("Intro."), QStringLiteral("Chapter 1\n\nThe Beginning\n\nText.\n\nBook Two\n\nMore.")});
    // The segment indices run from Intro. at 0 through Chapter 1 at 1, The Beginning at 2, Text.
    // at 3 and Book Two at 4 to More. at 5.
    addSegmentOver(plan, 0, QStringLiteral("Intro."));
    addSegmentOver(plan, 1, QStringLiteral("Chapter 1"), 0, Role::heading);
    addSegmentOver(plan, 1, QStringLiteral("The Beginning"), 0, Role::heading);
    addSegmentOver(plan, 1, QStringLiteral("Text."));
    addSegmentOver(plan, 1, QStringLiteral("Book Two"), 0, Role::heading);
    addSegmentOver(plan, 1, QStringLiteral("More."));
    const ReaderPresentation presentation = Factory::makeFallback(plan, 10, false);
    // "Chapter 1" and "The Beginning" merge from the first one's segment; an untitled front chapter.
    EXPECT_EQ(titles(presentation.chapters), (QStringList{"Page 1", "The Beginning", "Book Two"}));
    ASSERT_EQ(presentation.chapters.size(), 3);
    // The merged chapter takes its title from segment 2 but its start and its id from segment 1.
    EXPECT_EQ(presentation.chapters[1].startSegmentIndex, 1);
    EXPECT_EQ(presentation.chapters[1].id,
              QStringLiteral("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9:chapter:detectedHeading:") + plan.segments[1].id);
    // Segment 0 lies before the first heading, so the chapter added for it has the origin and the
    // title of a page span.
    EXPECT_EQ(presentation.chapters[0].origin, ReaderChapterOrigin::fallbackSection);
    EXPECT_TRUE(presentation.validate(plan));

    // The candidates come in out of order, two of them on segment 3. They are returned by segment,
    // one for each, and b, listed before c, is the one kept.
    const QList<Factory::ChapterCandidate> unique =
        Factory::uniqueChapterCandidates({{QStringLiteral("b"), 3, ReaderChapterOrigin::detectedHeading},
                                          {QStringLiteral("a"), 1, ReaderChapterOrigin::embeddedOutline},
                                          {QStringLiteral("c"), 3, ReaderChapterOrigin::embeddedOutline}});
    ASSERT_EQ(unique.size(), 2);
    EXPECT_EQ(unique[1].title, QStringLiteral("b"));

    // The plan has segments 0 to 5, so 6 and -1 lie outside it and are dropped. Five starts at 5,
    // and the front chapter takes 0 to 4, which reach over both pages.
    const QList<ReaderChapter> fromFive =
        Factory::assembleChapters({{QStringLiteral("Five"), 5, ReaderChapterOrigin::detectedHeading},
                                   {QStringLiteral("Out"), 6, ReaderChapterOrigin::detectedHeading},
                                   {QStringLiteral("Negative"), -1, ReaderChapterOrigin::detectedHeading}},
                                  plan, 10, false);
    EXPECT_EQ(titles(fromFive), (QStringList{"Pages 1\u20132", "Five"}));
    EXPECT_EQ(fromFive[0].endSegmentIndex, 4);
}

TEST(ReaderPresentationFactory, DegenerateInput)
{
    // The page has text but no segments, which is enough to leave both lists empty.
    ReadingPlan empty = planWithPages({QStringLiteral("Text.")});
    const ReaderPresentation none = Factory::makeFallback(empty, 10, false);
    EXPECT_TRUE(none.blocks.isEmpty());
    EXPECT_TRUE(none.chapters.isEmpty());

    ReadingPlan unmappable = planWithPages({QStringLiteral("Text."), QStringLiteral("More.")});
    // Three ways to fail the mapping: a text that differs from the page, a range from 2 to 11 on a
    // page of five units, and a page index that the plan does not have.
    addSegment(unmappable, 0, 0, 5).sourceText = QStringLiteral("Other");
    addSegment(unmappable, 1, 2, 9);
    addSegment(unmappable, 7, 0, 1);
    const ReaderPresentation spans = Factory::makeFallback(unmappable, 10, false);
    EXPECT_TRUE(spans.blocks.isEmpty());
    // Chapters still form without any block, because the spans use the page indices of the
    // segments, here 0 to 7. The title therefore ends at 8 though the plan has two pages.
    EXPECT_EQ(titles(spans.chapters), QStringList{QStringLiteral("Pages 1\u20138")});

    EXPECT_TRUE(Factory::finalizeBlocks({Factory::DraftBlock{}}, {}, testDocumentID).isEmpty());
    EXPECT_TRUE(Factory::mergeChapterCandidates({}, {}).isEmpty());
}

TEST(ReaderPresentationFactory, BlankLineTest)
{
    // A blank line needs two line breaks with nothing but white space between them. CR LF is one
    // break and fails, while two CRs are two breaks and pass. White space between the breaks or
    // around them makes no difference.
    EXPECT_FALSE(Factory::containsBlankLine(u"  "));
    EXPECT_FALSE(Factory::containsBlankLine(u"\n"));
    EXPECT_FALSE(Factory::containsBlankLine(u"a\nb"));
    EXPECT_TRUE(Factory::containsBlankLine(u"\n\n"));
    EXPECT_TRUE(Factory::containsBlankLine(u"\r\r"));
    EXPECT_TRUE(Factory::containsBlankLine(u" \n \t \n "));
    EXPECT_FALSE(Factory::containsBlankLine(u"\r\n"));
}
