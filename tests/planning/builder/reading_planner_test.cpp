/*
 * Builds small documents in memory, runs them through the planner and checks the resulting
 * segments, skips, pauses, actions and errors against values written out by hand. Most tests go
 * through two helpers, one that expects a plan and one that expects an error, and then compare
 * either single fields or short summaries of the plan. The language rules and the skip decision
 * are also called directly, without a plan. Texts and offsets are counted in UTF-16 units, so
 * changing a sample text usually means recounting the ranges and lengths expected beside it.
 */
#include "planning/builder/reading_planner.h"

#include "support/planning/planner_test_documents.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::plannerTestDocument;
using testing::plannerTestDocumentID;
using testing::plannerTestPage;
using Role = ReadingStructuralRole;
using Reason = SkippedSourceReason;

std::string describe(const ReadingPlanningError& error)
{
    return error.message().toStdString();
}

// A failed plan is recorded without stopping the test, and an empty plan is returned in its place.
// Callers therefore assert the number of segments before they index into them; without that, one
// planning failure would become an out-of-range access.
ReadingPlan planOf(const ExtractedDocument& document, ReadingPlanner::Configuration configuration = {})
{
    const auto plan = ReadingPlanner{configuration}.makePlan(document);
    // The error is read just when there is no plan, because the message operand is evaluated even
    // when the expectation holds.
    EXPECT_TRUE(plan) << (plan ? "" : describe(plan.error()));
    return plan ? *plan : ReadingPlan{};
}

// The counterpart of planOf for documents that must be refused. If a plan comes back after all,
// the failure is already recorded and a default error keeps the caller running.
ReadingPlanningError failureOf(const ExtractedDocument& document)
{
    const auto plan = ReadingPlanner{}.makePlan(document);
    EXPECT_FALSE(plan);
    return plan ? ReadingPlanningError{} : plan.error();
}

// The part of a segment the pause tests compare. Ids, ranges and spoken text are left out, so a
// row in a table stays short and a mismatch points at splitting, role or pause.
struct SegmentSummary {
    QString sourceText;
    Role role;
    PauseMetadata pause;

    bool operator==(const SegmentSummary&) const = default;
    // googletest finds this by argument-dependent lookup and uses it for each element when two
    // lists differ. The role is printed as its enum number.
    friend void PrintTo(const SegmentSummary& s, std::ostream* out)
    {
        *out << "{" << s.sourceText.toStdString() << ", role " << int(s.role) << ", " << s.pause.before << "/"
             << s.pause.after << "}";
    }
};

QList<SegmentSummary> summaries(const ReadingPlan& plan)
{
    QList<SegmentSummary> result;
    for (const ReadingSegment& segment : plan.segments)
        result.append({segment.sourceText, segment.role, segment.pause});
    return result;
}

// Keeps the order of the plan's skips, so comparing the lists also checks in which order they were
// recorded.
QList<std::pair<QString, Reason>> skipTexts(const ReadingPlan& plan)
{
    QList<std::pair<QString, Reason>> result;
    for (const SkippedSource& skip : plan.skips)
        result.append({skip.sourceText, skip.reason});
    return result;
}

TEST(ReadingPlannerTest, PagesAreOrderedAndMustBelongToTheDocument)
{
    // Handed over as pages 2, 0, 1, so the ascending indices below can come from the planner's
    // sorting alone.
    QList<SourcePage> pages{plannerTestPage(2, u"Third page."_qs), plannerTestPage(0, u"First page."_qs),
                            plannerTestPage(1, u"Second page."_qs)};
    const ReadingPlan plan = planOf(plannerTestDocument(pages));
    ASSERT_EQ(plan.sourcePages.size(), 3);
    for (qint64 i = 0; i < 3; ++i)
        EXPECT_EQ(plan.sourcePages.at(i).pageIndex, i);
    ASSERT_EQ(plan.segments.size(), 3);
    EXPECT_EQ(plan.segments.at(0).sourceText, u"First page."_qs);
    // The range is a start and a length: "First page." begins at 0 and has 11 units. The id is
    // derived from document, page and range, so it changes when any of them does.
    EXPECT_EQ(plan.segments.at(0).id, readingSegmentID(plannerTestDocumentID, 0, {0, 11}));
    EXPECT_EQ(plan.segments.at(0).pageRange, (PageRange{0, 0}));
    EXPECT_EQ(plan.documentID, plannerTestDocumentID);
    // Pinned on purpose: raising the plan version has to be repeated here.
    EXPECT_EQ(plan.planVersion, 15);

    // Page 1 is absent. The error names the page that was found out of place, 2, and not the index
    // that was expected.
    const ExtractedDocument gap =
        plannerTestDocument({plannerTestPage(0, u"One."_qs), plannerTestPage(2, u"Three."_qs)});
    EXPECT_EQ(failureOf(gap), ReadingPlanningError::invalidSourceMapping(u"page-2"_qs));

    QList<SourcePage> foreign{plannerTestPage(0, u"One."_qs), plannerTestPage(1, u"Two."_qs)};
    foreign[1].documentID = QUuid::createUuid();
    EXPECT_EQ(failureOf(plannerTestDocument(foreign)), ReadingPlanningError::invalidSourceMapping(u"page-1"_qs));
}

TEST(ReadingPlannerTest, NothingToReadFails)
{
    const QString message = u"No readable text remained after removing repeated page furniture."_qs;
    const ReadingPlanningError noPages = failureOf(plannerTestDocument(QList<SourcePage>{}));
    EXPECT_EQ(noPages, ReadingPlanningError::noReadableSegments());
    EXPECT_EQ(noPages.message(), message);

    // The third page wraps its label in blank lines and spaces, which must not keep it from being
    // recognised. With all three labels removed the outcome is the same error as for a document
    // without pages.
    const ReadingPlanningError allFurniture =
        failureOf(plannerTestDocument({u"Page 1 of 3"_qs, u"Page 2 of 3"_qs, u"\n  Page 3 of 3\n"_qs}));
    EXPECT_EQ(allFurniture.message(), message);
    EXPECT_EQ(failureOf(plannerTestDocument({u" \n\t"_qs})), ReadingPlanningError::noReadableSegments());
}

// A block's opening pause belongs to its first piece and its closing pause to its last; edges
// between pieces of one block get 0. A block that is not split carries both.
TEST(ReadingPlannerTest, PausesFollowRolesAndPieces)
{
    ReadingPlanner::Configuration narrow;
    narrow.maximumSegmentUTF16Units = 40;
    struct Case {
        QString text;
        ReadingPlanner::Configuration configuration;
        QList<SegmentSummary> segments;
    };
    // With the limit of 40, the long heading has 41 units and breaks at the last space that fits,
    // leaving 34 units and "Lights". In the paragraph, neighbouring sentences do not fit together:
    // 24 + 1 + 23 = 48. The list item would need 29 + 1 + 14 = 44. The dialogue row has the
    // default limit and is divided by role instead, so each part takes the pauses of its own role.
    const Case cases[] = {
        {u"The Quiet Harbour"_qs, {}, {{u"The Quiet Harbour"_qs, Role::heading, {0.15, 0.7}}}},
        {u"The Quiet And Very Distant Harbour Lights"_qs,
         narrow,
         {{u"The Quiet And Very Distant Harbour"_qs, Role::heading, {0.15, 0}},
          {u"Lights"_qs, Role::heading, {0, 0.7}}}},
        {u"The tide came in slowly. The boats rose with it. Then the wind turned."_qs,
         narrow,
         {{u"The tide came in slowly."_qs, Role::paragraph, {0, 0}},
          {u"The boats rose with it."_qs, Role::paragraph, {0, 0}},
          {u"Then the wind turned."_qs, Role::paragraph, {0, 0.32}}}},
        {u"\u2022 Check the lamp before dusk. Then the wick."_qs,
         narrow,
         {{u"\u2022 Check the lamp before dusk."_qs, Role::listItem, {0.08, 0}},
          {u"Then the wick."_qs, Role::listItem, {0, 0.28}}}},
        {u"Mara: \u201CWe leave at dawn.\u201D She closed the door."_qs,
         {},
         {{u"Mara: \u201CWe leave at dawn.\u201D"_qs, Role::dialogue, {0.06, 0.24}},
          {u"She closed the door."_qs, Role::paragraph, {0, 0.32}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaries(planOf(plannerTestDocument({c.text}), c.configuration)), c.segments)
            << c.text.toStdString();
}

TEST(ReadingPlannerTest, FurnitureIsSkippedInTextOrder)
{
    QStringList pages;
    // Apart from the page number both pages are identical, which makes the first line a repeated
    // header. The row of symbols is a paragraph of its own between two sentences.
    for (int i = 1; i <= 2; ++i)
        pages << u"THE ORCHARD\nApples fell in the night.\n\n\u2726 \u2726 \u2726\n\nPears followed at dawn.\n%1"_qs
                     .arg(i);
    const ReadingPlan plan = planOf(plannerTestDocument(pages));
    // Ordered by page and then by position in the text, not grouped by reason.
    const QList<std::pair<QString, Reason>> expected = {
        {u"THE ORCHARD"_qs, Reason::repeatedHeader},
        {u"\u2726 \u2726 \u2726"_qs, Reason::decorativeOrnament},
        {u"1"_qs, Reason::standalonePageNumber},
        {u"THE ORCHARD"_qs, Reason::repeatedHeader},
        {u"\u2726 \u2726 \u2726"_qs, Reason::decorativeOrnament},
        {u"2"_qs, Reason::standalonePageNumber},
    };
    EXPECT_EQ(skipTexts(plan), expected);
    EXPECT_EQ(plan.skips.front().id, skippedSourceID(plannerTestDocumentID, 0, {0, 11}, Reason::repeatedHeader));
    EXPECT_TRUE(plan.skips.front().id.endsWith(u":skip-repeatedHeader"_qs));
    EXPECT_EQ(plan.segments.size(), 4);

    // An EPUB is never searched for furniture.
    const ReadingPlan epub = planOf(plannerTestDocument(pages, u"epub"_qs));
    // Ornaments are still skipped here, so their detection does not depend on the search for
    // headers and page numbers.
    EXPECT_EQ(skipTexts(epub),
              (QList<std::pair<QString, Reason>>{{u"\u2726 \u2726 \u2726"_qs, Reason::decorativeOrnament},
                                                 {u"\u2726 \u2726 \u2726"_qs, Reason::decorativeOrnament}}));
    EXPECT_EQ(epub.segments.size(), 6); // the header is read, and the page number with the last line
}

TEST(ReadingPlannerTest, SentencesRunOnAcrossPdfPagesOnly)
{
    // The first page ends without closing punctuation and the second starts in lower case. The
    // line break inside the first page is ordinary wrapping and does not split the segment.
    const QStringList pages{u"The river ran past the mill and\nunder the"_qs, u"old bridge into the night."_qs};
    const ReadingPlan pdf = planOf(plannerTestDocument(pages));
    ASSERT_EQ(pdf.segments.size(), 2);
    // The paragraph's usual closing pause of 0.32 is dropped at the page break, so the sentence is
    // spoken without a gap; it returns at the real end on the second page.
    EXPECT_EQ(pdf.segments.at(0).pause, (PauseMetadata{0, 0}));
    // A segment that continues nothing leaves the field empty instead of storing false, so compare
    // with nullopt here.
    EXPECT_EQ(pdf.segments.at(0).continuesPreviousSentence, std::nullopt);
    EXPECT_EQ(pdf.segments.at(1).pause, (PauseMetadata{0, 0.32}));
    EXPECT_EQ(pdf.segments.at(1).continuesPreviousSentence, true);

    const ReadingPlan epub = planOf(plannerTestDocument(pages, u"epub"_qs));
    ASSERT_EQ(epub.segments.size(), 2);
    for (const ReadingSegment& segment : epub.segments) {
        EXPECT_EQ(segment.continuesPreviousSentence, std::nullopt);
        EXPECT_EQ(segment.pause, (PauseMetadata{0, 0.32}));
    }
}

TEST(ReadingPlannerTest, EpubLabelsAndDecorations)
{
    const QString text =
        u"Contents\n\nEvery evening the lamp was lit.1\n\nIllustration\n\n\u2726 \u2726\n\nFin.\u2726 \u2726"_qs;
    SourcePage page = plannerTestPage(0, text);
    // Finds the first occurrence at or after the given offset. The samples rely on that: the first
    // "1" is the note mark, and the first pair of symbols is the one standing alone.
    const auto rangeOf = [&](const QString& part, qsizetype from = 0) {
        return SourceRange{text.indexOf(part, from), part.size()};
    };
    const SourceRange fin = rangeOf(u"Fin."_qs);
    page.textBlocks = QList<SourceTextBlock>{
        {rangeOf(u"Contents"_qs), SourceTextBlockRole::heading},
        {rangeOf(u"Every evening the lamp was lit.1"_qs), SourceTextBlockRole::paragraph},
        {rangeOf(u"Illustration"_qs), SourceTextBlockRole::paragraph},
        {rangeOf(u"\u2726 \u2726"_qs), SourceTextBlockRole::paragraph},
        {fin, SourceTextBlockRole::paragraph},
        // Right after a letter: the page-wide search does not take its first symbol as standing
        // alone, so this block is read.
        {SourceRange{fin.end(), 3}, SourceTextBlockRole::paragraph},
    };
    const SourceRange note = rangeOf(u"1"_qs);
    // One omission covers a whole block and the other a single digit inside a sentence. The first
    // drops the block as a skip, the second keeps the segment and removes the digit from what is
    // spoken.
    page.narrationOmissionRanges = SourceRanges{rangeOf(u"Contents"_qs), note};
    page.genericImageLabelRanges = SourceRanges{rangeOf(u"Illustration"_qs)};

    const ReadingPlan plan = planOf(plannerTestDocument({page}, u"epub"_qs));
    EXPECT_EQ(skipTexts(plan),
              (QList<std::pair<QString, Reason>>{{u"Contents"_qs, Reason::epubNavigationLabel},
                                                 {u"Illustration"_qs, Reason::epubGenericImageLabel},
                                                 {u"\u2726 \u2726"_qs, Reason::decorativeOrnament}}));
    EXPECT_TRUE(plan.skips.front().id.endsWith(u":epub-navigation"_qs));
    ASSERT_EQ(plan.segments.size(), 3);
    const ReadingSegment& lamp = plan.segments.at(0);
    // The source text keeps the note mark and the spoken text loses it; the action links the two
    // through the mark's range, given in page offsets.
    EXPECT_EQ(lamp.sourceText, u"Every evening the lamp was lit.1"_qs);
    EXPECT_EQ(lamp.spokenText, u"Every evening the lamp was lit."_qs);
    ASSERT_EQ(lamp.actions.size(), 1);
    EXPECT_EQ(lamp.actions.front().kind, NormalizationActionKind::epubNavigationLabel);
    EXPECT_EQ(lamp.actions.front().sourceRange, note);
    EXPECT_EQ(plan.segments.at(2).sourceRange, (SourceRange{fin.end(), 3}));

    // An omission range out of order is refused before anything is planned.
    page.narrationOmissionRanges = SourceRanges{note, rangeOf(u"Contents"_qs)};
    const auto refused = ReadingPlanner{}.makePlan(plannerTestDocument({page}, u"epub"_qs));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ReadingPlanningError::Kind::invalidSourceMapping);
    EXPECT_TRUE(refused.error().reason == u"page-navigation-0"_qs || refused.error().reason == u"page-semantics-0"_qs)
        << refused.error().reason.toStdString();
}

TEST(ReadingPlannerTest, LanguageDecidesTheRules)
{
    const QString text = u"Mr. Smith wrote x\u00B2 + 1 = y on the board."_qs;
    const ReadingPlan english = planOf(plannerTestDocument({text}));
    ASSERT_EQ(english.segments.size(), 1);
    EXPECT_EQ(english.segments.front().spokenText, u"Mister Smith wrote x squared plus 1 equals y on the board."_qs);
    // English rules apply when no language is known, but that default is not written into the plan
    // as if it had been declared.
    EXPECT_EQ(english.languageMetadata, std::nullopt);
    EXPECT_EQ(english.languageOverride, std::nullopt);

    ReadingPlanner::Configuration french;
    french.languageOverride = DocumentLanguageTag{u"fr"_qs};
    ExtractedDocument declared = plannerTestDocument({text});
    // The document declares English, so the unexpanded "Mr." below shows that the override wins.
    // The plan then stores the override as its language metadata too.
    declared.languageMetadata = DocumentLanguageMetadata::fromRawTags({u"en-GB"_qs});
    const ReadingPlan overridden = planOf(declared, french);
    ASSERT_EQ(overridden.segments.size(), 1);
    const QString spoken = overridden.segments.front().spokenText;
    EXPECT_TRUE(spoken.startsWith(u"Mr. Smith wrote x "_qs)) << spoken.toStdString();
    EXPECT_NE(spoken, english.segments.front().spokenText);
    EXPECT_EQ(overridden.languageMetadata, DocumentLanguageMetadata::fromRawTags({u"fr"_qs}));
    EXPECT_EQ(overridden.languageOverride, french.languageOverride);

    struct Case {
        std::optional<DocumentLanguageMetadata> metadata;
        bool english;
    };
    // Missing metadata counts as English, while metadata that is present must name English
    // throughout: an empty list, a second language or an unparsable tag each turn the rules off.
    const Case cases[] = {
        {std::nullopt, true},
        {DocumentLanguageMetadata::fromRawTags({u"en-US"_qs, u"eng"_qs}), true},
        {DocumentLanguageMetadata::fromRawTags({}), false},
        {DocumentLanguageMetadata::fromRawTags({u"en"_qs, u"fr"_qs}), false},
        {DocumentLanguageMetadata::fromRawTags({u"en"_qs, u"not a tag!"_qs}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usesEnglishRules(c.metadata), c.english);
    // An unusable override does not fall back to the default for missing metadata, which would
    // have been English.
    EXPECT_FALSE(usesEnglishRules(effectiveLanguageMetadata(std::nullopt, DocumentLanguageTag{u"not a tag!"_qs})));
}

TEST(ReadingPlannerTest, SkipTest)
{
    // Page offsets of single symbols. Text starting at 10 has its symbols at 10 and 12 and
    // matches; the same text at 11 has them at 11 and 13 and does not.
    const QSet<SourceRange> pageDecorations{{10, 1}, {12, 1}};
    struct Case {
        QString text;
        qint64 location;
        QList<SourceRange> imageLabels;
        QList<SourceRange> omissions;
        std::optional<Reason> reason;
    };
    // Text is skipped when labels and omissions together cover everything but white space. In
    // "[image] 1" the label covers 10 to 16 and the omission 18, and the image label gives the
    // reason. In "see 1", omitting just the digit leaves "see" to be read. Blank text gets no
    // reason.
    const Case cases[] = {
        {u"[image] 1"_qs, 10, {{10, 7}}, {{18, 1}}, Reason::epubGenericImageLabel},
        {u"[image] caption"_qs, 10, {{10, 7}}, {}, std::nullopt},
        {u"see 1"_qs, 10, {}, {{10, 3}, {14, 1}}, Reason::epubNavigationLabel},
        {u"see 1"_qs, 10, {}, {{14, 1}}, std::nullopt},
        {u"\u2726 \u2726"_qs, 10, {}, {}, Reason::decorativeOrnament},
        {u"\u2726 \u2726"_qs, 11, {}, {}, std::nullopt},
        {u"  "_qs, 10, {}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skipReason(c.text, c.location, c.imageLabels, c.omissions, pageDecorations), c.reason)
            << c.text.toStdString() << " at " << c.location;
}

TEST(ReadingPlannerTest, OversizedCharacterCannotBeRead)
{
    // One letter with 600 combining accents forms a single character of 601 units. It exceeds the
    // default segment limit and cannot be divided without breaking the character, so planning
    // fails.
    const QString text = u"a"_qs + QString(600, QChar(0x0301));
    EXPECT_EQ(failureOf(plannerTestDocument({text})), ReadingPlanningError::speechSegmentTooLong());
}

TEST(ReadingPlannerTest, QualityAndVersionsAreCarried)
{
    ExtractedDocument document = plannerTestDocument({u"Some text."_qs});
    document.quality.score = 0.5;
    document.quality.disposition = ExtractionDisposition::warning;
    document.quality.warnings = {{DocumentQualityWarningKind::sparseText, 0, u"Page 1 has little text."_qs}};
    const ReadingPlan plan = planOf(document);
    EXPECT_EQ(plan.quality, document.quality);
    // The warnings appear twice in a plan, inside the quality record and as a list of their own,
    // and both must match the document.
    EXPECT_EQ(plan.warnings, document.quality.warnings);
    EXPECT_EQ(plan.extractionVersion, 6);
    EXPECT_EQ(plan.sourcePages, document.pages);
}

} // namespace
} // namespace lumavoce
