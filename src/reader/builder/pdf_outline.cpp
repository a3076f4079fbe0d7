/*
 * Carries a PDF's outline to chapter candidates in stages: entries are filtered into marks, marks
 * are tied to segments of a plan, and the entries of one depth are chosen as chapters. Marks refer
 * only to pages and characters, so they can be made before the segments are looked at and reused
 * with a plan afterwards. The number given in the walk follows an item through the stages and
 * settles which label wins when several start at one segment.
 */
#include "reader/builder/pdf_outline.h"

#include "documents/pdf/pdf_page_quality.h"
#include "platform/text/control_characters.h"
#include "reader/presentation/display_text.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;
using ReaderPresentationFactory::ChapterCandidate;

// Subtracting after the first test avoids forming location + length, which could overflow. With
// location 10 and length 5, index 14 is inside and 15 is not; an empty range holds nothing.
bool contains(const SourceRange& range, qint64 index)
{
    return range.location <= index && index - range.location < range.length;
}

// The first segment of `pageIndex` by the plan's order, with the rules of outlineStartSegment,
// over segments grouped by the first page of their range.
std::optional<qint64> startIn(const QMap<qint64, QList<qint64>>& byPage, const ReadingPlan& plan, qint64 pageIndex,
                              std::optional<qsizetype> character)
{
    auto onPage = byPage.constFind(pageIndex);
    if (onPage == byPage.constEnd() || onPage->isEmpty()) {
        // No segment begins on this page, so the next page that has one is used; upperBound finds
        // the smallest key above pageIndex. Past the last such page there is no start.
        auto later = byPage.upperBound(pageIndex);
        if (later == byPage.constEnd() || later->isEmpty())
            return std::nullopt;
        return later->first();
    }
    if (character) {
        for (qint64 index : *onPage) {
            if (contains(plan.segments[index].sourceRange, *character))
                return index;
        }
        // The character lies in no segment, so the nearest one starting at or after it is sought.
        // With ranges 0 to 9 and 20 to 29, character 15 gives the second and character 35 gives
        // none, which falls back to the page's first. Equal locations keep the one earlier in the
        // plan.
        std::optional<qint64> best;
        for (qint64 index : *onPage) {
            const qint64 location = plan.segments[index].sourceRange.location;
            if (location >= *character && (!best || location < plan.segments[*best].sourceRange.location))
                best = index;
        }
        if (best)
            return best;
    }
    return onPage->first();
}

// Each segment is listed once, under the page it begins on: one spanning pages 3 and 4 is found
// only under 3. Indexes within a page ascend, so first() is the earliest in the plan.
QMap<qint64, QList<qint64>> segmentsByFirstPage(const ReadingPlan& plan)
{
    QMap<qint64, QList<qint64>> byPage;
    for (qsizetype index = 0; index < plan.segments.size(); ++index)
        byPage[plan.segments[index].pageRange.lowerBound].append(index);
    return byPage;
}

// The length limit applies to the raw label, before whitespace is collapsed. `collapsed` is
// written once the early tests pass, so it has meaning only when the result is true. A label of
// dashes alone is refused.
bool isUsableLabel(const std::optional<QString>& label, const PDFOutlineLimits& limits, QString& collapsed)
{
    if (!label || label->size() > limits.maximumLabelUTF16Units || containsNonWhitespaceControlCharacter(*label))
        return false;
    collapsed = readerDisplayText(*label);
    return !collapsed.isEmpty() && alphanumericScalarCount(collapsed) > 0;
}

} // namespace

std::optional<qint64> outlineStartSegment(std::optional<qsizetype> character, qint64 pageIndex, const ReadingPlan& plan)
{
    // Groups all segments anew on each call; for many marks outlineEntriesFromMarks groups them
    // once.
    return startIn(segmentsByFirstPage(plan), plan, pageIndex, character);
}

Result<QList<OutlineMark>, Error> collectOutlineMarks(const std::vector<PDFOutlineEntry>& outline, qint64 pageCount,
                                                      const PDFOutlineLimits& limits, const CancellationToken& token)
{
    QList<OutlineMark> marks;
    // The entries come each before its children: walking them in order and passing over those
    // too deep visits what a walk down the tree to the depth limit visits, in the same order.
    qint64 count = 0;
    for (const PDFOutlineEntry& entry : outline) {
        if (token.isCancelled())
            return fail(Error::cancelled());
        if (entry.depth > limits.maximumDepth)
            continue;
        // Unusable entries count too, so the numbers may have gaps: a usable, an unlabelled and a
        // usable entry give orders 1 and 3. Reaching the limit is no failure; the marks found so
        // far are returned.
        if (++count > limits.maximumEntries)
            break;
        QString label;
        // An entry counts only when its page could be read.
        if (isUsableLabel(entry.label, limits, label) && entry.destination && entry.pageRead
            && entry.destination->pageIndex >= 0 && entry.destination->pageIndex < pageCount)
            marks.append({label, entry.depth, count, entry.destination->pageIndex, entry.character});
    }
    return marks;
}

QList<OutlineEntry> outlineEntriesFromMarks(const QList<OutlineMark>& marks, const ReadingPlan& plan)
{
    QList<OutlineEntry> entries;
    if (marks.isEmpty())
        return entries;
    const QMap<qint64, QList<qint64>> byPage = segmentsByFirstPage(plan);
    for (const OutlineMark& mark : marks) {
        // A mark is dropped when no segment begins on its page or later.
        if (const std::optional<qint64> start = startIn(byPage, plan, mark.pageIndex, mark.character))
            entries.append({mark.label, mark.depth, mark.order, *start});
    }
    return entries;
}

QList<ChapterCandidate> outlineCandidatesFromEntries(const QList<OutlineEntry>& entries)
{
    if (entries.isEmpty())
        return {};
    // Sets count distinct starts, so several entries pointing at one segment do not make a level
    // look as if it divides the book.
    QMap<qint64, QSet<qint64>> startsByDepth;
    for (const OutlineEntry& entry : entries)
        startsByDepth[entry.depth].insert(entry.startSegmentIndex);
    std::optional<qint64> level;
    // The map runs from the smallest depth, so the shallowest dividing level wins. With a lone
    // book title at depth 1 and depth 2 starting at segments 0, 40 and 90, the level is 2.
    for (auto it = startsByDepth.cbegin(); it != startsByDepth.cend(); ++it) {
        if (it.value().size() >= 2) {
            level = it.key();
            break;
        }
    }
    QList<OutlineEntry> chosen;
    for (const OutlineEntry& entry : entries) {
        // When no depth has two distinct starts, entries of all depths are taken together.
        if (!level || entry.depth == *level)
            chosen.append(entry);
    }
    // An outline may list items out of reading order. Sorting by segment also brings equal starts
    // together, so the loop below need only compare with the last candidate, and the earliest in
    // the walk keeps its label.
    std::stable_sort(chosen.begin(), chosen.end(), [](const OutlineEntry& a, const OutlineEntry& b) {
        if (a.startSegmentIndex != b.startSegmentIndex)
            return a.startSegmentIndex < b.startSegmentIndex;
        return a.order < b.order;
    });
    QList<ChapterCandidate> candidates;
    for (const OutlineEntry& entry : chosen) {
        if (!candidates.isEmpty() && candidates.last().startSegmentIndex == entry.startSegmentIndex)
            continue;
        candidates.append({entry.label, entry.startSegmentIndex, ReaderChapterOrigin::embeddedOutline});
    }
    return candidates;
}

} // namespace lumavoce
