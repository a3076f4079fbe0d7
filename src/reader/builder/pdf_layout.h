#pragma once

// What the reader takes from a PDF's page layout: paragraph breaks where a line gap is large,
// the typography and position of each draft block, and the distinct text colours of a block.
// Each reads the geometry of a page as its reading measured it (documents/pdf/pdf_page_geometry.h).

#include "documents/pdf/pdf_page_geometry.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

// The typography and position of one draft block on its page.
struct LayoutMetric {
    // Point size averaged over the block's text, each font run weighted by its UTF-16 length;
    // absent when no run had a usable size.
    std::optional<double> averageFontSize;
    std::optional<double> maximumFontSize;
    // Shares of the counted units set in a bold or an italic font, 0...1.
    double boldFraction = 0;
    double italicFraction = 0;
    // The vertical edges of the block's glyphs on the page (page space, y up).
    std::optional<PDFVerticalExtent> extent;
    // From the crop box's top to the top of the extent, as a share of the crop box height, 0...1.
    std::optional<double> positionFromTop;

    bool operator==(const LayoutMetric&) const = default;
};

// Whether the next segment starts a new paragraph after the previous one on the same page: the
// vertical gap between their glyph boxes exceeds both 0.65 of the smaller line height and 3 pt.
// False when either has no usable glyph box.
bool startsNewPDFParagraph(const ReadingSegment& previous, const ReadingSegment& next, const PDFPageGeometry& page);

// The page on which the drafting may ask whether a paragraph ends before segment `index`: the
// first page of its range when the segment before it starts on the same page (and the page is
// one of `pageCount`).
std::optional<qint64> pdfParagraphPairPage(const QList<ReadingSegment>& segments, qsizetype index, qint64 pageCount);

// The drafting, splitting paragraphs at single line breaks where the page shows a paragraph gap
// between a segment and the one before it; `pages` in page order.
QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan,
                                                            const std::vector<PDFPageGeometry>& pages);

// Nothing measured when there is no page.
LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, const PDFPageGeometry* page);

// The block's distinct fill colours mapped onto its display text; empty when the block's range
// does not fit the page's text (`canonicalText`, the page text the geometry was measured on) or
// any run is unusable.
QList<ReaderTextColorRun> pdfBlockColorRuns(const SourceRange& blockRange, const PDFPageGeometry& page,
                                            const QString& canonicalText);

} // namespace lumavoce
