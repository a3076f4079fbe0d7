#pragma once

// What the pages of a PDF give the presentation built over one plan: the draft blocks (split
// where the page shows a paragraph gap), each draft's typography and colours, and the outline's
// marks; with the questions the drafting asked, so that they can be kept beside the plan cache
// (pdf_layout_cache.h). Made from the layout measured while the pages were read, or from what an
// earlier build kept; the two give the same findings.

#include "documents/pdf/pdf_measured_layout.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "reader/builder/pdf_layout.h"
#include "reader/builder/pdf_layout_cache.h"
#include "reader/builder/pdf_outline.h"
#include "reader/presentation/document_presentation_error.h"

#include <QList>

#include <optional>
#include <vector>

namespace lumavoce {

struct PDFLayoutFindings {
    QList<ReaderPresentationFactory::DraftBlock> drafts;
    // One per draft.
    QList<LayoutMetric> metrics;
    QList<QList<ReaderTextColorRun>> colors;
    QList<OutlineMark> outline;
    // Every paragraph break the drafting asked about, with its answer.
    QList<KeptParagraphBreak> askedBreaks;
};

// The plan's source pages in page index order.
QList<SourcePage> pdfPagesByIndex(const ReadingPlan& plan);

// From the geometry of every page (in page order) and the outline, for pages already checked
// against the plan's (`pages`, by index: one per page, with the same texts). Fails only when
// cancelled.
Result<PDFLayoutFindings, DocumentPresentationError> pdfLayoutFindings(
    const ReadingPlan& plan, const QList<SourcePage>& pages, const std::vector<PDFPageGeometry>& geometry,
    const std::vector<PDFOutlineEntry>& outline, const PDFOutlineLimits& limits, const CancellationToken& token = {});

// From a kept layout that answers every question this plan's drafting asks; nothing when one
// answer is missing.
std::optional<PDFLayoutFindings> pdfLayoutFindings(const KeptPDFLayout& kept, const ReadingPlan& plan);

// What is kept of the findings for the copy `copy` of a document of `pages` (by index).
KeptPDFLayout keptPDFLayout(const PDFLayoutFindings& findings, const ReadingPlan& plan, const QList<SourcePage>& pages,
                            const FileIdentity& copy, const PDFOutlineLimits& limits);

// At import: keeps in the data folder what the plan's presentation asks of the pages, from the
// layout measured while the book was extracted, so that its first opening reads no page. False
// when the measure does not fit the plan (page count or texts' lengths), was not tied to an
// unchanged copy, or the file could not be written. Blocking file work: call on a worker.
bool keepMeasuredPDFLayout(const SafeDirectory& dataFolder, const ReadingPlan& plan, const PDFMeasuredLayout& layout,
                           const PDFOutlineLimits& limits);

} // namespace lumavoce
