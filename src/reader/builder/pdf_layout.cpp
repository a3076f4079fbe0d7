#include "reader/builder/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

std::optional<PDFRect> usableBounds(const PDFPage& page, const SourceRange& range)
{
    if (!range.isValid())
        return std::nullopt;
    const PDFSelection selection = page.selection(PDFTextRange{range.location, range.length});
    if (selection.isEmpty())
        return std::nullopt;
    const std::optional<PDFRect> bounds = selection.bounds();
    if (!bounds || bounds->isEmpty() || !bounds->isFinite())
        return std::nullopt;
    return bounds;
}

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

const PDFPage* PDFPageCursor::page(qint64 index)
{
    if (index != m_index) {
        m_page.reset();
        m_index = index;
        if (index >= 0 && index <= std::numeric_limits<int>::max())
            m_page = m_document.page(int(index));
    }
    return m_page ? &*m_page : nullptr;
}

bool startsNewPDFParagraph(const ReadingSegment& previous, const ReadingSegment& next, const PDFPage& page)
{
    const std::optional<PDFRect> first = usableBounds(page, previous.sourceRange);
    const std::optional<PDFRect> second = usableBounds(page, next.sourceRange);
    if (!first || !second)
        return false;
    double gap = 0;
    if (first->minY() >= second->maxY())
        gap = first->minY() - second->maxY();
    else if (second->minY() >= first->maxY())
        gap = second->minY() - first->maxY();
    const double height = std::min(first->standardized().height, second->standardized().height);
    if (!std::isfinite(height) || !(height > 0))
        return false;
    return std::max(0.65 * height, 3.0) < gap;
}

QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan, PDFPageCursor& pages,
                                                            const ReaderPresentationFactory::DraftObserver& observer)
{
    return ReaderPresentationFactory::draftBlocks(
        plan,
        [&](const ReadingSegment& previous, const ReadingSegment& next, qint64 pageIndex) {
            const PDFPage* page = pages.page(pageIndex);
            return page && startsNewPDFParagraph(previous, next, *page);
        },
        observer);
}

QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan, const PDFDocument& document)
{
    PDFPageCursor pages(document);
    return draftPDFBlocks(plan, pages, {});
}

LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, PDFPageCursor& pages)
{
    return layoutMetric(draft, pages.page(draft.pageIndex));
}

LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, const PDFPage* page)
{
    LayoutMetric metric;
    if (!page)
        return metric;
    const SourceRange range = draft.sourceRange;
    // The runs line up with the page text (the layer gives none otherwise); they are read only
    // when the draft's range lies within that text.
    if (range.isValid() && range.end() <= page->text().size()) {
        double sum = 0;
        double count = 0;
        double maximum = 0;
        double bold = 0;
        double italic = 0;
        for (const PDFFontRun& run : page->fontRuns()) {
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
        if (count >= 1) {
            metric.averageFontSize = sum / count;
            metric.maximumFontSize = maximum;
            metric.boldFraction = bold / count;
            metric.italicFraction = italic / count;
        }
    }
    metric.bounds = usableBounds(*page, range);
    if (metric.bounds) {
        const PDFRect crop = page->cropBox().standardized();
        if (std::isfinite(crop.height) && crop.height > 0)
            metric.positionFromTop = clampUnit((crop.maxY() - metric.bounds->maxY()) / crop.height);
    }
    return metric;
}

QList<ReaderTextColorRun> pdfBlockColorRuns(const SourceRange& range, const PDFPage& page, const QString& canonicalText)
{
    const QString& text = page.text();
    if (text != canonicalText || !range.isValid() || range.end() > text.size())
        return {};
    QList<ReaderTextColorRun> runs;
    for (const PDFFontRun& run : page.fontRuns()) {
        const qint64 start = std::max<qint64>(run.range.location, range.location);
        const qint64 end = std::min<qint64>(run.range.end(), range.end());
        if (end <= start)
            continue;
        if (!std::isfinite(run.red) || !std::isfinite(run.green) || !std::isfinite(run.blue))
            continue;
        const ReaderTextColor color{clampUnit(run.red), clampUnit(run.green), clampUnit(run.blue), 1};
        if (!color.isDistinct())
            continue;
        runs.append({SourceRange{start - range.location, end - start}, color});
    }
    return collapsedTextColorRuns(text.mid(range.location, range.length), runs, CollapsedTextForm::readerDisplay);
}

} // namespace lumavoce
