// Planning the pages on several worker threads gives the plan and the error of planning them one
// after another.

#include "planning/builder/reading_planner.h"
#include "planning/validation/reading_plan_validation.h"

#include "support/planning/planner_test_documents.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::plannerTestDocument;
using testing::plannerTestPage;

constexpr qint64 bookPages = 48;
const int workerCounts[] = {1, 2, 3, 8};

// A printed page with what every stage of planning has work for: a running head and a page
// number, margin line numbers and a line extracted twice on some pages, chapter headings,
// formulas, quoted speech, an honorific, a Roman numeral, a decorative break and hyphenation
// across lines. Paragraphs run over the page break on every third page.
QString printedPage(qint64 p)
{
    QString text = u"THE HARBOUR LEDGER\n"_qs;
    if (p % 3 == 1)
        text += u"were coiled on the quay.\n\n"_qs;
    if (p % 12 == 0)
        text += u"Chapter %1\n\n"_qs.arg(p / 12 + 1);
    if (p % 5 == 1)
        text += u"The tide tables were copied\n1\n2\n3\ninto the ledger each night by the lamp.\n\n"_qs;
    text += u"On night %1 the keeper wrote x\u00B2 + 1 = y and then 1 / 2 beside the tide, "
            u"because Mr. Hale wanted the sums checked before Henry VIII's charter was read.\n\n"_qs.arg(p + 1);
    text += u"\u201CIs the light lit?\u201D asked Mrs. Hale. \u201CIt is,\u201D said the keeper, "
            u"\u201Cand the boats are in.\u201D\n\n"_qs;
    if (p % 4 == 2) {
        text += u"The long line that the extractor delivered twice over\n"
                u"The long line that the extractor delivered twice over\n\n"_qs;
    }
    if (p % 6 == 3)
        text += u"\u2726\n\n"_qs;
    text += u"He counted the sacks of grain in the ware-\nhouse, then the barrels"_qs;
    text += p % 3 == 0 ? u" and the ropes that"_qs : u" by the door."_qs;
    text += u"\n%1"_qs.arg(p + 1);
    return text;
}

ExtractedDocument printedBook()
{
    QStringList pages;
    for (qint64 p = 0; p < bookPages; ++p)
        pages.append(printedPage(p));
    return plannerTestDocument(pages);
}

// Chapters of an e-book: no furniture, each page's lines are made with its plan.
ExtractedDocument electronicBook()
{
    QStringList pages;
    for (qint64 p = 0; p < bookPages; ++p) {
        pages.append(u"Chapter %1\n\n\u201CWhere is the ledger?\u201D she asked. \u201COn the desk,\u201D he said.\n\n"
                     u"The sum (2 + 3) was written twice, and Mr. Lowe read it aloud.\n\n\u2727\n\n"
                     u"The last line of chapter %1."_qs.arg(p + 1));
    }
    return plannerTestDocument(pages, u"epub"_qs);
}

Result<ReadingPlan, ReadingPlanningError> planWith(const ExtractedDocument& document, int workers)
{
    ReadingPlanner planner;
    planner.configuration.workers = workers;
    return planner.makePlan(document);
}

TEST(ParallelPlanning, AnyNumberOfWorkersGivesTheSamePlan)
{
    for (const auto& [name, document] :
         {std::pair{"printed", printedBook()}, std::pair{"electronic", electronicBook()}}) {
        const auto serial = planWith(document, 1);
        ASSERT_TRUE(serial) << name << ": " << serial.error().message().toStdString();
        // The book gives every stage its work.
        const auto hasSkip = [&](SkippedSourceReason reason) {
            return std::any_of(serial->skips.begin(), serial->skips.end(),
                               [&](const SkippedSource& skip) { return skip.reason == reason; });
        };
        const auto hasAction = [&](NormalizationActionKind kind) {
            return std::any_of(serial->segments.begin(), serial->segments.end(), [&](const ReadingSegment& s) {
                return std::any_of(s.actions.begin(), s.actions.end(),
                                   [&](const NormalizationAction& action) { return action.kind == kind; });
            });
        };
        EXPECT_TRUE(hasAction(NormalizationActionKind::contextualMath)) << name;
        EXPECT_TRUE(hasAction(NormalizationActionKind::contextualHonorific)) << name;
        EXPECT_TRUE(std::any_of(serial->segments.begin(), serial->segments.end(), [](const ReadingSegment& s) {
            return s.role == ReadingStructuralRole::dialogue;
        })) << name;
        EXPECT_TRUE(hasSkip(SkippedSourceReason::decorativeOrnament)) << name;
        if (document.document.kind() == ManagedDocumentKind::pdf) {
            for (const SkippedSourceReason reason :
                 {SkippedSourceReason::repeatedHeader, SkippedSourceReason::standalonePageNumber,
                  SkippedSourceReason::marginLineNumber, SkippedSourceReason::duplicateExtraction})
                EXPECT_TRUE(hasSkip(reason)) << name << " " << int(reason);
            EXPECT_TRUE(hasAction(NormalizationActionKind::contextualRomanNumeral)) << name;
            EXPECT_TRUE(std::any_of(serial->segments.begin(), serial->segments.end(), [](const ReadingSegment& s) {
                return s.continuesPreviousSentence;
            })) << name;
        }

        for (const int workers : workerCounts) {
            const auto parallel = planWith(document, workers);
            ASSERT_TRUE(parallel) << name << " with " << workers << " workers";
            EXPECT_EQ(*parallel, *serial) << name << " with " << workers << " workers";
        }
    }
}

// Pages whose semantic ranges are broken fail the plan with their page's reason: whichever
// worker finishes first, the first such page in order decides.
TEST(ParallelPlanning, TheFirstFailingPageDecides)
{
    const struct {
        qint64 first;
        qint64 second;
    } rows[] = {{9, 33}, {0, bookPages - 1}, {bookPages - 2, bookPages - 1}, {20, 21}};
    for (const auto& row : rows) {
        ExtractedDocument document = printedBook();
        for (const qint64 broken : {row.first, row.second}) {
            // An image label over words that are no image label.
            document.pages[broken].genericImageLabelRanges = QList<SourceRange>{{0, 3}};
        }
        const ReadingPlanningError expected =
            ReadingPlanningError::invalidSourceMapping(u"page-semantics-"_qs + QString::number(row.first));
        for (const int workers : workerCounts) {
            const auto plan = planWith(document, workers);
            ASSERT_FALSE(plan) << row.first << "/" << row.second << " with " << workers << " workers";
            EXPECT_EQ(plan.error(), expected) << plan.error().message().toStdString() << " with " << workers;
        }
    }
}

// The plan check walks its checks in order whatever the number of workers: with two faults the
// same one is reported, even where the later fault's page was checked first.
TEST(ParallelPlanning, TheCheckReportsTheFirstFault)
{
    const auto planned = planWith(printedBook(), 1);
    ASSERT_TRUE(planned);
    const ReadingPlan valid = *planned;
    ASSERT_TRUE(validateReadingPlan(valid, ParallelOptions{8}));

    // The first segment on a page that neither continues nor is continued.
    const auto segmentOn = [&](qint64 page) {
        for (qsizetype i = 0; i + 1 < valid.segments.size(); ++i) {
            const ReadingSegment& segment = valid.segments.at(i);
            if (segment.pageRange.lowerBound == page && !segment.continuesPreviousSentence
                && !valid.segments.at(i + 1).continuesPreviousSentence)
                return i;
        }
        ADD_FAILURE() << "no free segment on page " << page;
        return qsizetype(0);
    };
    const auto skipOn = [&](qint64 page) {
        for (qsizetype i = 0; i < valid.skips.size(); ++i) {
            if (valid.skips.at(i).pageIndex == page)
                return i;
        }
        ADD_FAILURE() << "no skip on page " << page;
        return qsizetype(0);
    };
    const auto mismatch = [](const QString& reason) { return ReadingPlanningError::invalidSourceMapping(reason); };

    struct Row {
        const char* name;
        std::function<void(ReadingPlan&)> damage;
        ReadingPlanningError expected;
    };
    const qsizetype early = segmentOn(5);
    const qsizetype late = segmentOn(30);
    const QList<Row> rows{
        {"two segments speak other words",
         [&](ReadingPlan& plan) {
             plan.segments[late].spokenText += u" again"_qs;
             plan.segments[early].spokenText += u" again"_qs;
         },
         mismatch(valid.segments.at(early).id)},
        {"a segment reads other text, a later one speaks other words",
         [&](ReadingPlan& plan) {
             plan.segments[late].spokenText += u" again"_qs;
             plan.segments[early].sourceText += u"!"_qs;
         },
         mismatch(valid.segments.at(early).id)},
        {"a late page's ranges before an early segment",
         [&](ReadingPlan& plan) {
             plan.segments[early].spokenText += u" again"_qs;
             plan.sourcePages[40].genericImageLabelRanges = QList<SourceRange>{{0, 3}};
         },
         mismatch(u"page-semantics-40"_qs)},
        {"segments before skips",
         [&](ReadingPlan& plan) {
             plan.skips[skipOn(2)].sourceText += u"?"_qs;
             plan.segments[late].spokenText += u" again"_qs;
         },
         mismatch(valid.segments.at(late).id)},
        {"coverage page by page",
         [&](ReadingPlan& plan) {
             plan.segments.removeAt(late);
             plan.segments.removeAt(early);
         },
         mismatch(u"page-5-coverage"_qs)},
    };
    for (const Row& row : rows) {
        ReadingPlan damaged = valid;
        row.damage(damaged);
        for (const int workers : workerCounts) {
            const Status<ReadingPlanningError> checked = validateReadingPlan(damaged, ParallelOptions{workers});
            ASSERT_FALSE(checked) << row.name << " with " << workers << " workers";
            EXPECT_EQ(checked.error(), row.expected)
                << row.name << " with " << workers << ": " << checked.error().message().toStdString();
        }
    }
}

} // namespace
} // namespace lumavoce
