/*
 * Turns the measured geometry of PDF pages into what block building needs: where paragraphs part,
 * how a block is set, and which colours its text has. Drafting comes first and asks whether two
 * neighbouring segments that start on one page lie far enough apart; each resulting draft can then
 * be measured against its page. The functions keep no state between calls, and geometry that can't
 * be used leads to an absent, empty or false answer.
 */
#include "reader/builder/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

std::optional<PDFVerticalExtent> usableExtent(const PDFPageGeometry& page, const SourceRange& range)
{
    if (!range.isValid())
        return std::nullopt;
    return page.extent(PDFTextRange{range.location, range.length});
}

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

// The gap is the empty space between the two extents, whichever lies higher on the page; extents
// that overlap leave it at 0 and never split. With heights 12 and 10 the threshold is max(6.5, 3)
// = 6.5, so a gap of 7 splits and one of 6 does not. With a smaller height of 4, the floor of 3
// replaces 2.6.
bool startsNewPDFParagraph(const ReadingSegment& previous, const ReadingSegment& next, const PDFPageGeometry& page)
{
    const std::optional<PDFVerticalExtent> first = usableExtent(page, previous.sourceRange);
    const std::optional<PDFVerticalExtent> second = usableExtent(page, next.sourceRange);
    if (!first || !second)
        return false;
    double gap = 0;
    if (first->minY() >= second->maxY())
        gap = first->minY() - second->maxY();
    else if (second->minY() >= first->maxY())
        gap = second->minY() - first->maxY();
    const double height = std::min(std::abs(first->height), std::abs(second->height));
    if (!std::isfinite(height) || !(height > 0))
        return false;
    return std::max(0.65 * height, 3.0) < gap;
}

std::optional<qint64> pdfParagraphPairPage(const QList<ReadingSegment>& segments, qsizetype index, qint64 pageCount)
{
    if (index < 1 || index >= segments.size())
        return std::nullopt;
    const qint64 page = segments[index].pageRange.lowerBound;
    // Positions on different pages can't be compared, so both segments must start on this one. The
    // bounds check lets the caller index its pages with the result.
    if (page < 0 || page >= pageCount || segments[index - 1].pageRange.lowerBound != page)
        return std::nullopt;
    return page;
}

QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan,
                                                            const std::vector<PDFPageGeometry>& pages)
{
    const QList<ReadingSegment>& segments = plan.segments;
    const qint64 pageCount = qint64(pages.size());
    return ReaderPresentationFactory::draftBlocks(plan, [&](const ReadingSegment&, const ReadingSegment& next, qint64) {
        // The index comes from the address of `next`, so the drafting must pass a reference to the
        // element in plan.segments; a copy would give a meaningless index.
        const qsizetype index = &next - segments.constData();
        const std::optional<qint64> page = pdfParagraphPairPage(segments, index, pageCount);
        return page && startsNewPDFParagraph(segments[index - 1], next, pages[size_t(*page)]);
    });
}

LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, const PDFPageGeometry* page)
{
    LayoutMetric metric;
    if (!page)
        return metric;
    const SourceRange range = draft.sourceRange;
    // The runs line up with the page text (the layer gives none otherwise); they are read only
    // when the draft's range lies within that text.
    if (range.isValid() && range.end() <= page->textLength()) {
        double sum = 0;
        double count = 0;
        double maximum = 0;
        double bold = 0;
        double italic = 0;
        // Each run counts only with the part that overlaps the draft. 30 units at 12 pt and 10
        // units at 18 pt give (360 + 180) / 40 = 13.5 on average and 18 at most.
        for (const PDFRunStyle& run : page->runs()) {
            const qint64 start = std::max<qint64>(run.range.location, range.location);
            const qint64 end = std::min<qint64>(run.range.end(), range.end());
            if (end <= start || !std::isfinite(run.pointSize) || !(run.pointSize > 0))
                continue;
            const double length = double(end - start);
            sum += run.pointSize * length;
            count += length;
            maximum = std::max(maximum, run.pointSize);
            if (run.bold)
                bold += length;
            if (run.italic)
                italic += length;
        }
        // Counted lengths are whole units, so this holds as soon as one run counted, and it keeps
        // the divisions away from zero.
        if (count >= 1) {
            metric.averageFontSize = sum / count;
            metric.maximumFontSize = maximum;
            metric.boldFraction = bold / count;
            metric.italicFraction = italic / count;
        }
    }
    metric.extent = usableExtent(*page, range);
    if (metric.extent) {
        const PDFRect crop = page->cropBox().standardized();
        // With y up, a crop top of 792, an extent top of 720 and a crop height of 792 give 72 /
        // 792, about 0.09. Glyphs reaching above the crop box are clamped to 0.
        if (std::isfinite(crop.height) && crop.height > 0)
            metric.positionFromTop = clampUnit((crop.maxY() - metric.extent->maxY()) / crop.height);
    }
    return metric;
}

QList<ReaderTextColorRun> pdfBlockColorRuns(const SourceRange& range, const PDFPageGeometry& page,
                                            const QString& canonicalText)
{
    if (canonicalText.size() != page.textLength() || !range.isValid() || range.end() > canonicalText.size())
        return {};
    QList<ReaderTextColorRun> runs;
    for (const PDFRunStyle& run : page.runs()) {
        const qint64 start = std::max<qint64>(run.range.location, range.location);
        const qint64 end = std::min<qint64>(run.range.end(), range.end());
        if (end <= start)
            continue;
        // This must come before clampUnit, because std::clamp passes a NaN through unchanged.
        if (!std::isfinite(run.red) || !std::isfinite(run.green) || !std::isfinite(run.blue))
            continue;
        const ReaderTextColor color{clampUnit(run.red), clampUnit(run.green), clampUnit(run.blue), 1};
        if (!color.isDistinct())
            continue;
        // Offsets count from the block's start, to match the text cut out below: for a block at
        // 100, a run covering 90 to 110 becomes location 0, length 10.
        runs.append({SourceRange{start - range.location, end - start}, color});
    }
    return collapsedTextColorRuns(canonicalText.mid(range.location, range.length), runs, false);
}

} // namespace lumavoce
