/*
 * Turns an extracted document into a reading plan: segments to speak, with their pauses, and skips
 * that record left-out text with its reason. makePlan first settles what holds for the whole book
 * (language rules, page furniture, broken words) in one DocumentContext, then plans the pages on
 * workers that only read it. Each page goes from lines to blocks to sentence pieces to prepared
 * segments, with unspoken text taken out along the way. The results are joined in page order,
 * continued across PDF page breaks and validated last; one failing page fails the whole plan.
 */
#include "planning/builder/reading_planner.h"

#include "foundation/ordered_parallel.h"
#include "planning/dialogue/dialogue_speech_structure.h"
#include "planning/furniture/page_furniture.h"
#include "planning/math/contextual_math_speech.h"
#include "planning/math/math_vocabulary.h"
#include "planning/narration/narration_order.h"
#include "planning/roles/structural_roles.h"
#include "planning/segments/segment_preparation.h"
#include "planning/segments/segment_speech_edits.h"
#include "planning/segments/sentence_segmentation.h"
#include "planning/text/footnote_markers.h"
#include "planning/text/page_break_hyphenation.h"
#include "planning/text/source_lines.h"
#include "planning/text/speech_text_helpers.h"
#include "planning/text/unspoken_characters.h"
#include "planning/validation/reading_plan_validation.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace lumavoce {

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time from its creation to its end to one stage, when times are wanted.
class StageTimer {
public:
    // `stage` is a pointer to member, so one class serves every stage. Without `times` the clock
    // is not read at all.
    StageTimer(PlanningStageTimes* times, std::chrono::nanoseconds PlanningStageTimes::*stage)
        : m_times(times)
        , m_stage(stage)
        , m_start(times ? Clock::now() : Clock::time_point{})
    {
    }
    ~StageTimer()
    {
        // Added, not assigned: a stage entered once per block, such as `sentences`, sums over the
        // page.
        if (m_times)
            m_times->*m_stage += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start);
    }
    // A copy would add the same span a second time when it is destroyed.
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    PlanningStageTimes* m_times;
    std::chrono::nanoseconds PlanningStageTimes::*m_stage;
    Clock::time_point m_start;
};

// Ranges count UTF-16 units from the start of the page text, which is also how QString is indexed.
QString sliceOf(const QString& text, const SourceRange& range)
{
    return text.mid(qsizetype(range.location), qsizetype(range.length));
}

bool overlaps(const SourceRange& a, const SourceRange& b)
{
    // Ranges are half-open, so touching ones do not overlap: for 0 to 5 and 5 to 9 this asks 5 <
    // 5. An empty range overlaps nothing.
    return std::max(a.location, b.location) < std::min(a.end(), b.end());
}

// Omission ranges must be non-empty, ascending, disjoint and within the text.
bool hasOrderedOmissions(const QList<SourceRange>& omissions, qint64 textLength)
{
    qint64 previousEnd = 0;
    for (const SourceRange& range : omissions) {
        // Touching ranges pass and overlapping ones fail: after location 0, length 4, a range at 4
        // is accepted and one at 3 is refused. An empty list passes.
        if (!range.isValid() || range.length <= 0 || range.location < previousEnd || range.end() > textLength)
            return false;
        previousEnd = range.end();
    }
    return true;
}

SkippedSource makeSkip(const QUuid& documentID, qint64 pageIndex, const SourceRange& range, const QString& text,
                       SkippedSourceReason reason)
{
    return SkippedSource{
        skippedSourceID(documentID, pageIndex, range, reason), documentID, pageIndex, range, text, reason};
}

// Blocks with quoted speech split into narration and dialogue parts; headings and list items
// stay whole.
QList<PlannerBlock> splitDialogue(const QString& pageText, const QList<PlannerBlock>& blocks)
{
    QList<PlannerBlock> expanded;
    expanded.reserve(blocks.size());
    for (const PlannerBlock& block : blocks) {
        if (block.role != ReadingStructuralRole::paragraph && block.role != ReadingStructuralRole::dialogue) {
            expanded.append(block);
            continue;
        }
        const std::optional<QList<DialogueSpeechStructure::Block>> parts =
            DialogueSpeechStructure::blocks(pageText, block.sourceRange);
        // No parts means there is nothing to split, and the block stays as it was.
        if (!parts) {
            expanded.append(block);
            continue;
        }
        // A part takes its role from the split and its page from the block; the block's
        // `runsIntoNext` is not carried over.
        for (const DialogueSpeechStructure::Block& part : *parts)
            expanded.append(PlannerBlock{block.pageIndex, part.sourceRange, part.role});
    }
    return expanded;
}

// The per-document facts every page of the build shares.
struct DocumentContext {
    QUuid documentID;
    bool isEPUB = false;
    bool englishRules = true;
    // Empty when no math language follows from the metadata; planPage then makes no math
    // replacements.
    std::optional<QString> mathLanguage;
    qint64 segmentLimit = 480;
    // Filled, like `furniture`, before the first worker starts and only read afterwards.
    DocumentHyphenation hyphenation;
    // Running heads, feet and page numbers by page (PDF only).
    FurnitureRangesByPage furniture;
};

// Plans one page: its furniture skips, then block by block its skips and segments. Reads only its
// arguments, so pages may be planned on several threads at once.
Status<ReadingPlanningError> planPage(const SourcePage& page, const QList<SourceLine>& lines,
                                      const QHash<qint64, SkippedSourceReason>& furniture,
                                      const DocumentContext& document, QList<ReadingSegment>& segments,
                                      QList<SkippedSource>& skips, PlanningStageTimes* times)
{
    const qint64 p = page.pageIndex;
    const QString& text = page.canonicalText;
    SpeechEditContext context;
    context.englishRules = document.englishRules;
    context.hyphenation = document.hyphenation.lexicon;
    context.pageBreakHyphenations = document.hyphenation.pageBreaks.value(page.pageIndex);
    {
        StageTimer timer(times, &PlanningStageTimes::pageChecks);
        // For other kinds these lists stay empty, which switches off the image label and
        // navigation rules in skipReason.
        if (document.isEPUB) {
            context.narrationOmissionRanges = page.narrationOmissionRanges.value_or(SourceRanges{});
            context.genericImageLabelRanges = page.genericImageLabelRanges.value_or(SourceRanges{});
            context.chapterOrdinalRanges = page.chapterOrdinalRanges.value_or(SourceRanges{});
        }
        if (document.mathLanguage)
            context.mathReplacements = ContextualMathSpeech::mathSpeechReplacements(text, *document.mathLanguage);
        context.footnoteMarkers = footnoteMarkerRanges(page, document.furniture.value(p));
        // Both checks come before any block is made, because the steps below cut and skip text by
        // these ranges. The error names the page.
        if (!hasValidSemanticRanges(page))
            return fail(ReadingPlanningError::invalidSourceMapping(u"page-semantics-"_qs + QString::number(p)));
        if (!hasOrderedOmissions(context.narrationOmissionRanges, text.size()))
            return fail(ReadingPlanningError::invalidSourceMapping(u"page-navigation-"_qs + QString::number(p)));
        // Collected from the whole page, so that skipReason can later ask whether a symbol in a
        // short passage also stands alone in its page.
        for (const SourceRange& range : decorativeSymbolRanges(text))
            context.decorativeRanges.insert(range);
    }

    // These lines are kept out of the blocks and recorded as skips instead. An empty line is left
    // out too, but has no text to record.
    QSet<qint64> leftOutLines;
    if (!furniture.isEmpty()) {
        for (const SourceLine& line : lines) {
            const auto reason = furniture.constFind(line.index);
            if (reason == furniture.cend())
                continue;
            leftOutLines.insert(line.index);
            if (line.sourceRange.length > 0)
                skips.append(makeSkip(document.documentID, p, line.sourceRange, line.sourceText, *reason));
        }
    }

    QList<PlannerBlock> blocks;
    {
        StageTimer timer(times, &PlanningStageTimes::blocks);
        blocks = splitDialogue(text, pageBlocks(page, lines, document.englishRules, leftOutLines));
    }

    // Math with a spoken replacement and chapter ordinals are handed to segmentRanges together, as
    // the ranges it has to respect when it cuts a block.
    QList<SourceRange> protectedRanges;
    for (const MathSpeechReplacement& math : std::as_const(context.mathReplacements))
        protectedRanges.append(math.range);
    protectedRanges += context.chapterOrdinalRanges;

    // Asked three times, for the block, its pieces and its prepared segments: a block with
    // speakable text can still hold a piece that is not, and a piece can yield such a segment.
    auto skipOf = [&](const QString& passage, qint64 location) {
        return skipReason(passage, location, context.genericImageLabelRanges, context.narrationOmissionRanges,
                          context.decorativeRanges);
    };

    // Set by a block that runs into the next (a section number and its title): no pause between.
    bool runningIn = false;
    for (const PlannerBlock& block : std::as_const(blocks)) {
        // Read and cleared in one step, so the flag reaches the very next block only, even when
        // that block is skipped.
        const bool ranIn = std::exchange(runningIn, false);
        const QString blockText = sliceOf(text, block.sourceRange);
        // A block that is unspoken as a whole gives one skip and is not cut into pieces.
        if (const auto reason = skipOf(blockText, block.sourceRange.location)) {
            skips.append(makeSkip(document.documentID, p, block.sourceRange, blockText, *reason));
            continue;
        }

        QList<SourceRange> pieces;
        {
            StageTimer timer(times, &PlanningStageTimes::sentences);
            pieces =
                segmentRanges(text, block.sourceRange, document.englishRules, protectedRanges, document.segmentLimit);
        }

        QList<PreparedSegment> prepared;
        {
            StageTimer timer(times, &PlanningStageTimes::preparation);
            for (const SourceRange& piece : std::as_const(pieces)) {
                const QString pieceText = sliceOf(text, piece);
                if (const auto reason = skipOf(pieceText, piece.location)) {
                    skips.append(makeSkip(document.documentID, p, piece, pieceText, *reason));
                    continue;
                }
                // One piece may give several segments, which is why the skip test is repeated on
                // the results. The block's start is passed along because a piece may begin further
                // in.
                auto segmentsOfPiece = prepareSegments(text, piece, block.role, block.sourceRange.location, context,
                                                       document.segmentLimit);
                if (!segmentsOfPiece)
                    return segmentsOfPiece.failure();
                prepared += *segmentsOfPiece;
            }
        }

        // Pointers into `prepared`, which must not change from here on. The list is complete
        // before pauses are set, as the first and last spoken segments can only be told once the
        // skips are out.
        QList<const PreparedSegment*> finals;
        for (const PreparedSegment& segment : std::as_const(prepared)) {
            if (const auto reason = skipOf(segment.sourceText, segment.sourceRange.location)) {
                skips.append(makeSkip(document.documentID, p, segment.sourceRange, segment.sourceText, *reason));
                continue;
            }
            finals.append(&segment);
        }
        // A segment that no skip reason covers must have something to say. Otherwise its text
        // would vanish from the plan without a record, so the page fails.
        for (const PreparedSegment* segment : std::as_const(finals)) {
            if (segment->spokenText.isEmpty())
                return fail(ReadingPlanningError::invalidSourceMapping(u"empty-unowned-speech"_qs));
        }

        // The role's pause belongs to the block as a whole and is shared out below. When a heading
        // block runs into another one, the first keeps 0.15 before and gets 0 after, and the
        // second gets 0 before and keeps 0.7 after.
        PauseMetadata pause = rolePause(block.role);
        if (ranIn)
            pause.before = 0;
        // With no spoken segment there is nothing to run in from, and the next block keeps its own
        // pause before.
        if (block.runsIntoNext && !finals.isEmpty()) {
            pause.after = 0;
            runningIn = true;
        }
        for (qsizetype i = 0; i < finals.size(); ++i) {
            const PreparedSegment& piece = *finals.at(i);
            ReadingSegment segment;
            segment.id = readingSegmentID(document.documentID, p, piece.sourceRange);
            segment.documentID = document.documentID;
            segment.pageRange = PageRange{p, p};
            segment.sourceRange = piece.sourceRange;
            segment.sourceText = piece.sourceText;
            segment.spokenText = piece.spokenText;
            segment.actions = piece.actions;
            segment.role = block.role;
            // Only the outer edges of the block pause: a paragraph in three segments gets 0 before
            // each, and 0, 0 and 0.32 after. A single segment gets both values.
            segment.pause = PauseMetadata{i == 0 ? pause.before : 0.0, i + 1 == finals.size() ? pause.after : 0.0};
            segments.append(std::move(segment));
        }
    }
    return success();
}

// One page's share of the plan, made on a worker: its segments and skips (skips in text order),
// or the page's failure, and the time of its stages.
struct PagePlan {
    // Both lists are empty when `failure` is set.
    QList<ReadingSegment> segments;
    QList<SkippedSource> skips;
    std::optional<ReadingPlanningError> failure;
    PlanningStageTimes times;
};

// A page's skips are not collected in text order: furniture comes before the blocks' skips, and a
// block's pieces before its prepared segments. This order puts them right.
bool skipsInOrder(const SkippedSource& a, const SkippedSource& b)
{
    if (a.pageIndex != b.pageIndex)
        return a.pageIndex < b.pageIndex;
    return a.sourceRange.location < b.sourceRange.location;
}

// Plans one page on a worker. `book` holds every page's lines and the book-wide furniture when
// the document has furniture (a PDF); otherwise the page's lines are made here.
PagePlan planPageOnWorker(const SourcePage& page, const BookFurniture* book, const DocumentContext& document,
                          bool timed)
{
    PagePlan result;
    // Points into this page's own result, so workers never add to a shared counter; makePlan sums
    // the pages later.
    PlanningStageTimes* times = timed ? &result.times : nullptr;
    QList<SourceLine> lines;
    QHash<qint64, SkippedSourceReason> furniture;
    // The lines must be the ones the furniture was judged on, as `edges` refers to them by page
    // and line index.
    if (book) {
        lines = book->lines.value(page.pageIndex);
        StageTimer timer(times, &PlanningStageTimes::furniture);
        furniture = pageLineFurniture(page.pageIndex, lines, book->edges);
    } else {
        StageTimer timer(times, &PlanningStageTimes::lines);
        lines = sourceLines(page.canonicalText);
    }
    const Status<ReadingPlanningError> planned =
        planPage(page, lines, furniture, document, result.segments, result.skips, times);
    if (!planned) {
        // Segments and skips collected before the failure are dropped, so no half-planned page is
        // passed on.
        result.failure = planned.error();
        result.segments.clear();
        result.skips.clear();
        return result;
    }
    // All skips of one page: sorting them here sorts the plan's skips (pages come in order).
    std::stable_sort(result.skips.begin(), result.skips.end(), skipsInOrder);
    return result;
}

} // namespace

PauseMetadata rolePause(ReadingStructuralRole role)
{
    // The values are the pauses before and after a block. With no default case, a compiler that
    // checks enum switches can point out a newly added role; `paragraph` leaves the switch for the
    // return at the end.
    switch (role) {
    case ReadingStructuralRole::heading:
        return {0.15, 0.7};
    case ReadingStructuralRole::dialogue:
        return {0.06, 0.24};
    case ReadingStructuralRole::listItem:
        return {0.08, 0.28};
    case ReadingStructuralRole::paragraph:
        break;
    }
    return {0.0, 0.32};
}

bool hasOnlyEnglishTags(const QList<DocumentLanguageTag>& tags)
{
    // One other language is enough to fail: "en-GB" with "fr" gives false. An empty list gives
    // true, so usesEnglishRules tests for that itself.
    return std::all_of(tags.begin(), tags.end(), [](const DocumentLanguageTag& tag) {
        const QString primary = primaryLanguageSubtag(tag.identifier);
        return primary == u"en" || primary == u"eng";
    });
}

bool usesEnglishRules(const std::optional<DocumentLanguageMetadata>& effectiveMetadata)
{
    // Missing metadata and empty metadata differ: a document that says nothing about its language
    // gets the English rules, while one whose metadata has no tags, or has unrecognized ones, does
    // not.
    if (!effectiveMetadata)
        return true;
    return !effectiveMetadata->containsUnrecognizedTags && !effectiveMetadata->tags.isEmpty()
        && hasOnlyEnglishTags(effectiveMetadata->tags);
}

std::optional<DocumentLanguageMetadata> effectiveLanguageMetadata(
    const std::optional<DocumentLanguageMetadata>& documentMetadata,
    const std::optional<DocumentLanguageTag>& languageOverride)
{
    // The override replaces the document's metadata completely and is not merged with it, so
    // unrecognized tags in the document no longer count.
    if (languageOverride)
        return DocumentLanguageMetadata::fromRawTags({languageOverride->identifier});
    return documentMetadata;
}

std::optional<SkippedSourceReason> skipReason(const QString& text, qint64 location,
                                              const QList<SourceRange>& imageLabelRanges,
                                              const QList<SourceRange>& omissionRanges,
                                              const QSet<SourceRange>& decorativeRanges)
{
    // `text` begins at `location` in the page, and the label and omission ranges are page
    // positions too, so the passage is put in the same terms before comparing.
    const SourceRange passage{location, text.size()};
    // Without ranges nothing is removed, and without symbols nothing is decoration: the common
    // case of a PDF passage costs no search.
    const bool touchesImageLabel = std::any_of(imageLabelRanges.begin(), imageLabelRanges.end(),
                                               [&](const SourceRange& range) { return overlaps(range, passage); });
    // Labels and omissions are removed together, so a passage made of both still counts as an
    // image label: for a passage from 100 to 120, a label from 100 to 112 and an omission from 112
    // to 120 leave nothing. The overlap test keeps a passage of omissions alone for the next
    // reason.
    if (touchesImageLabel && remainsEmptyAfterRemovingRanges(text, location, imageLabelRanges + omissionRanges))
        return SkippedSourceReason::epubGenericImageLabel;
    if (!omissionRanges.isEmpty() && remainsEmptyAfterRemovingRanges(text, location, omissionRanges))
        return SkippedSourceReason::epubNavigationLabel;
    if (isDecorativeOrnamentText(text)) {
        // These ranges are relative to the passage and are shifted to page positions for the
        // lookup: a symbol at 2 in a passage at 200 is looked up at 202. A symbol may seem to
        // stand alone only because the text was cut around it, so each one must also be in the
        // page's set.
        const QList<SourceRange> symbols = decorativeSymbolRanges(text);
        const bool allStandAloneOnPage = std::all_of(symbols.begin(), symbols.end(), [&](const SourceRange& range) {
            return decorativeRanges.contains(SourceRange{range.location + location, range.length});
        });
        if (allStandAloneOnPage)
            return SkippedSourceReason::decorativeOrnament;
    }
    // Comes last, so the more specific reasons above win. Ornament text that failed the page test
    // can still be skipped here.
    if (isUnspokenText(text))
        return SkippedSourceReason::unspokenText;
    return std::nullopt;
}

PlanningStageTimes& PlanningStageTimes::operator+=(const PlanningStageTimes& other)
{
    // Every stage has to be listed here; one left out would lose the workers' share of its time in
    // the sum.
    lines += other.lines;
    furniture += other.furniture;
    pageChecks += other.pageChecks;
    blocks += other.blocks;
    sentences += other.sentences;
    preparation += other.preparation;
    pages += other.pages;
    continuations += other.continuations;
    validation += other.validation;
    return *this;
}

ParallelOptions ReadingPlanner::parallelOptions() const
{
    ParallelOptions parallel;
    // The same options serve the furniture, hyphenation, planning and validation steps.
    parallel.workers = configuration.workers;
    // A short book plans faster on one thread than it takes to start several.
    parallel.indexesPerWorker = 16;
    return parallel;
}

Result<ReadingPlan, ReadingPlanningError> ReadingPlanner::makePlan(const ExtractedDocument& document,
                                                                   PlanningStageTimes* times) const
{
    DocumentContext context;
    context.documentID = document.id();
    const ManagedDocumentKind kind = document.document.kind();
    context.isEPUB = kind == ManagedDocumentKind::epub;
    context.segmentLimit = configuration.maximumSegmentUTF16Units;

    // Used for the English rules and the math language below, and stored in the plan, so the plan
    // shows the language it was really made with.
    const std::optional<DocumentLanguageMetadata> metadata =
        effectiveLanguageMetadata(document.languageMetadata, configuration.languageOverride);
    context.englishRules = usesEnglishRules(metadata);
    context.mathLanguage = mathLanguageCode(metadata);

    const ParallelOptions parallel = parallelOptions();

    // Pages usually come in order: then the list stays shared with the document's (sorting would
    // copy every page).
    QList<SourcePage> pages = document.pages;
    const auto byIndex = [](const SourcePage& a, const SourcePage& b) { return a.pageIndex < b.pageIndex; };
    // Duplicate page numbers survive the sort and are refused by the loop below.
    if (!std::is_sorted(pages.cbegin(), pages.cend(), byIndex))
        std::stable_sort(pages.begin(), pages.end(), byIndex);
    if (pages.isEmpty())
        return fail(ReadingPlanningError::noReadableSegments());
    for (qsizetype position = 0; position < pages.size(); ++position) {
        const SourcePage& page = pages.at(position);
        // After sorting, the page numbers must run 0, 1, 2 without a gap or repeat, because
        // position and page index are used interchangeably from here on. Pages 0, 1, 3 fail with
        // "page-3", and 0, 1, 1 with "page-1". A page of another document fails as well.
        if (page.documentID != context.documentID || page.pageIndex != position)
            return fail(ReadingPlanningError::invalidSourceMapping(u"page-"_qs + QString::number(page.pageIndex)));
    }
    // Workers read the pages through this: nothing may detach the list while they run.
    const QList<SourcePage>& orderedPages = pages;
    const bool timed = times != nullptr;

    // Furniture of printed pages is judged across the book, so it needs every page's lines first;
    // without it each page's lines are made by the worker that plans the page.
    std::optional<BookFurniture> book;
    if (!context.isEPUB) {
        StageTimer timer(times, &PlanningStageTimes::furniture);
        book = bookFurniture(orderedPages, configuration.repeatedEdgeLineLimit, configuration.repeatedEdgePageFraction,
                             parallel, timed ? &times->lines : nullptr);
    }

    // Words broken at line ends are judged across the book, and over page breaks across the
    // running heads and page numbers between them.
    {
        FurnitureRangesByPage furniture;
        if (book) {
            for (auto it = book->edges.cbegin(); it != book->edges.cend(); ++it) {
                const QList<SourceLine> lines = book->lines.value(it.key().pageIndex);
                // An edge names its line by index, so the index is checked against the page's
                // lines before use; empty lines cover no text and are left out.
                if (it.key().lineIndex >= 0 && it.key().lineIndex < lines.size()
                    && lines.at(it.key().lineIndex).sourceRange.length > 0)
                    furniture[it.key().pageIndex].append(lines.at(it.key().lineIndex).sourceRange);
            }
        }
        // Needs the furniture ranges to look past running heads at a page break. They move into
        // the context only afterwards, where planPage reads them for the footnote markers.
        context.hyphenation = documentHyphenation(orderedPages, furniture, parallel);
        context.furniture = std::move(furniture);
    }

    // Each page planned on a worker; its segments and skips joined here in page order. The first
    // failing page in order decides the error, as when planning them one after another.
    QList<ReadingSegment> segments;
    QList<SkippedSource> skips;
    std::optional<ReadingPlanningError> failure;
    {
        StageTimer timer(times, &PlanningStageTimes::pages);
        // Null for an EPUB, which tells planPageOnWorker to make the lines itself and to expect no
        // furniture.
        const BookFurniture* sharedBook = book ? &*book : nullptr;
        forEachInOrderBatched(
            orderedPages.size(), parallel,
            [&](qsizetype position) { return planPageOnWorker(orderedPages.at(position), sharedBook, context, timed); },
            [&](qsizetype, PagePlan&& page) {
                // Stage times are summed over the pages while `pages` measures the whole run once,
                // so with several workers the stages can add up to more than `pages`.
                if (times)
                    *times += page.times;
                if (page.failure) {
                    failure = std::move(page.failure);
                    // False ends the run: pages after the failing one could not change the result.
                    return false;
                }
                segments.append(std::move(page.segments));
                skips.append(std::move(page.skips));
                return true;
            });
    }
    if (failure)
        return fail(std::move(*failure));
    // The lines were needed only for planning.
    book.reset();
    // Reached when every passage was skipped: a plan with nothing to speak counts as a failure,
    // just like a document without pages.
    if (segments.isEmpty())
        return fail(ReadingPlanningError::noReadableSegments());

    // Works across neighbouring pages, so it has to wait until all segments are joined, and it
    // reads `pages` before they are moved into the plan.
    if (kind == ManagedDocumentKind::pdf) {
        StageTimer timer(times, &PlanningStageTimes::continuations);
        segments = applyingPageContinuations(segments, pages);
    }

    ReadingPlan plan;
    plan.documentID = context.documentID;
    // `pages` is empty from here on; later steps must read `plan.sourcePages`.
    plan.sourcePages = std::move(pages);
    plan.segments = std::move(segments);
    plan.skips = std::move(skips);
    plan.warnings = document.quality.warnings;
    plan.quality = document.quality;
    plan.extractionVersion = document.extractionVersion;
    plan.planVersion = currentPlanVersion;
    plan.languageMetadata = metadata;
    plan.languageOverride = configuration.languageOverride;

    {
        StageTimer timer(times, &PlanningStageTimes::validation);
        // Checks the finished plan, after continuations have changed the segments, so that nothing
        // can alter it between the check and the return.
        const Status<ReadingPlanningError> valid = validateReadingPlan(plan, parallel);
        if (!valid)
            return valid.failure();
    }
    return plan;
}

} // namespace lumavoce
