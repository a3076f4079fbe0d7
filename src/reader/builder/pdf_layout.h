#pragma once

// What the reader takes from a PDF's page layout: paragraph breaks where a line gap is large,
// the typography and position of each draft block, and the distinct text colours of a block.
// Every function reads one opened document inside one build and keeps nothing.

#include "platform/pdf/pdf_document.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QList>
#include <QString>

#include <optional>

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
    // The block's glyphs on the page (page space, y up).
    std::optional<PDFRect> bounds;
    // From the crop box's top to the top of bounds, as a share of the crop box height, 0...1.
    std::optional<double> positionFromTop;

    bool operator==(const LayoutMetric&) const = default;
};

// Holds the one page a walk is on, so a document's pages are opened one at a time.
class PDFPageCursor {
public:
    explicit PDFPageCursor(const PDFDocument& document)
        : m_document(document)
    {
    }
    // The page at `index`, or nothing when the document has none there.
    const PDFPage* page(qint64 index);

private:
    const PDFDocument& m_document;
    std::optional<PDFPage> m_page;
    qint64 m_index = -1;
};

// Whether the next segment starts a new paragraph after the previous one on the same page: the
// vertical gap between their glyph boxes exceeds both 0.65 of the smaller line height and 3 pt.
// False when either box is missing, empty or not finite.
bool startsNewPDFParagraph(const ReadingSegment& previous, const ReadingSegment& next, const PDFPage& page);

// The plan-only drafting, splitting paragraphs at single line breaks where the page shows a
// paragraph gap. With a cursor and an observer, each draft is handed over while the cursor is
// still on its page, so a caller that reads the draft's page through the same cursor opens
// every page once.
QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan, const PDFDocument& document);
QList<ReaderPresentationFactory::DraftBlock> draftPDFBlocks(const ReadingPlan& plan, PDFPageCursor& pages,
                                                            const ReaderPresentationFactory::DraftObserver& observer);

LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, PDFPageCursor& pages);
// The same on the draft's page, already open (nothing when there is none).
LayoutMetric layoutMetric(const ReaderPresentationFactory::DraftBlock& draft, const PDFPage* page);

// The block's distinct fill colours mapped onto its display text; empty when the page's text is
// not `canonicalText`, the block's range does not fit it, or any run is unusable.
QList<ReaderTextColorRun> pdfBlockColorRuns(const SourceRange& blockRange, const PDFPage& page,
                                            const QString& canonicalText);

} // namespace lumavoce
