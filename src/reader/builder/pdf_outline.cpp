#include "reader/builder/pdf_outline.h"

#include "documents/pdf/pdf_page_quality.h"
#include "platform/text/control_characters.h"
#include "reader/builder/pdf_layout.h"
#include "reader/presentation/display_text.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;
using ReaderPresentationFactory::ChapterCandidate;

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

QMap<qint64, QList<qint64>> segmentsByFirstPage(const ReadingPlan& plan)
{
    QMap<qint64, QList<qint64>> byPage;
    for (qsizetype index = 0; index < plan.segments.size(); ++index)
        byPage[plan.segments[index].pageRange.lowerBound].append(index);
    return byPage;
}

std::optional<qsizetype> characterAtDestination(const PDFDestination& destination, const PDFPage* page)
{
    if (!page || !destination.point)
        return std::nullopt;
    const PDFPoint point = *destination.point;
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    const PDFRect crop = page->cropBox();
    const PDFRect grown = PDFRect::fromEdges(crop.minX() - 1, crop.minY() - 1, crop.maxX() + 1, crop.maxY() + 1);
    if (!grown.contains(point))
        return std::nullopt;
    return page->characterIndexAt(point);
}

bool isUsableLabel(const std::optional<QString>& label, const PDFOutlineLimits& limits, QString& collapsed)
{
    if (!label || label->size() > limits.maximumLabelUTF16Units || containsNonWhitespaceControlCharacter(*label))
        return false;
    collapsed = readerDisplayText(*label);
    return !collapsed.isEmpty() && alphanumericScalarCount(collapsed) > 0;
}

} // namespace

std::optional<qint64> outlineStartSegment(const PDFDestination& destination, const PDFPage* page, qint64 pageIndex,
                                          const ReadingPlan& plan)
{
    return startIn(segmentsByFirstPage(plan), plan, pageIndex, characterAtDestination(destination, page));
}

Result<QList<OutlineMark>, Error> collectOutlineMarks(const PDFDocument& document, const PDFOutlineLimits& limits,
                                                      const CancellationToken& token)
{
    const std::vector<PDFOutlineItem> outline = document.outline();
    QList<OutlineMark> marks;
    if (outline.empty())
        return marks;
    PDFPageCursor pages(document);
    const qint64 pageCount = document.pageCount();

    std::vector<std::pair<const PDFOutlineItem*, qint64>> stack;
    for (auto it = outline.rbegin(); it != outline.rend(); ++it)
        stack.emplace_back(&*it, 1);
    qint64 count = 0;
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        if (token.isCancelled())
            return fail(Error::cancelled());
        if (++count > limits.maximumEntries)
            break;
        QString label;
        if (depth <= limits.maximumDepth && isUsableLabel(item->label, limits, label) && item->destination
            && item->destination->pageIndex >= 0 && item->destination->pageIndex < pageCount) {
            const qint64 pageIndex = item->destination->pageIndex;
            marks.append(
                {label, depth, count, pageIndex, characterAtDestination(*item->destination, pages.page(pageIndex))});
        }
        if (depth < limits.maximumDepth) {
            for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
                stack.emplace_back(&*it, depth + 1);
        }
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
        if (const std::optional<qint64> start = startIn(byPage, plan, mark.pageIndex, mark.character))
            entries.append({mark.label, mark.depth, mark.order, *start});
    }
    return entries;
}

Result<QList<OutlineEntry>, Error> collectOutlineEntries(const PDFDocument& document, const ReadingPlan& plan,
                                                         const PDFOutlineLimits& limits, const CancellationToken& token)
{
    auto marks = collectOutlineMarks(document, limits, token);
    if (!marks)
        return marks.failure();
    return outlineEntriesFromMarks(*marks, plan);
}

QList<ChapterCandidate> outlineCandidatesFromEntries(const QList<OutlineEntry>& entries)
{
    if (entries.isEmpty())
        return {};
    QMap<qint64, QSet<qint64>> startsByDepth;
    for (const OutlineEntry& entry : entries)
        startsByDepth[entry.depth].insert(entry.startSegmentIndex);
    std::optional<qint64> level;
    for (auto it = startsByDepth.cbegin(); it != startsByDepth.cend(); ++it) {
        if (it.value().size() >= 2) {
            level = it.key();
            break;
        }
    }
    QList<OutlineEntry> chosen;
    for (const OutlineEntry& entry : entries) {
        if (!level || entry.depth == *level)
            chosen.append(entry);
    }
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

Result<QList<ChapterCandidate>, Error> outlineChapterCandidates(const PDFDocument& document, const ReadingPlan& plan,
                                                                const PDFOutlineLimits& limits,
                                                                const CancellationToken& token)
{
    auto entries = collectOutlineEntries(document, plan, limits, token);
    if (!entries)
        return entries.failure();
    return outlineCandidatesFromEntries(*entries);
}

} // namespace lumavoce
