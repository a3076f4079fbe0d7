/*
 * Runs one drafting over the plan's segments with two interchangeable sources of answers: page
 * geometry just measured, or a layout kept earlier. Each draft block then gets its metric and
 * colours from that same source, at the same position in parallel lists. Answers given during
 * drafting are noted, so the findings can be turned into a kept layout and replayed later without
 * geometry. At import the whole chain runs at once: the pages are sorted and checked against the
 * measure, the findings made, and the kept form written.
 */
#include "reader/builder/pdf_layout_findings.h"

#include <algorithm>

namespace lumavoce {

namespace {

using DraftBlock = ReaderPresentationFactory::DraftBlock;

// The drafting, asking `answer` whether a paragraph ends between a segment and the one before it
// on the same page (its index and page); every answer given is noted as asked.
template<class Answer>
QList<DraftBlock> draftAsking(const ReadingPlan& plan, qint64 pageCount, Answer&& answer,
                              QList<KeptParagraphBreak>& asked)
{
    const QList<ReadingSegment>& segments = plan.segments;
    return ReaderPresentationFactory::draftBlocks(plan, [&](const ReadingSegment&, const ReadingSegment& next, qint64) {
        // The callback receives references, so the index is worked out from the element's address.
        // This holds only while draftBlocks passes elements of plan.segments itself; a copy would
        // give a meaningless index.
        const qsizetype index = &next - segments.constData();
        const std::optional<qint64> page = pdfParagraphPairPage(segments, index, pageCount);
        // Without a common page there is no question to ask: the drafting sees no break here and
        // nothing is noted.
        if (!page)
            return false;
        const std::optional<bool> starts = answer(index, *page);
        // An absent answer is not noted and reads as "no break" below, so a caller that cannot
        // accept gaps must watch for them in its own `answer`.
        if (starts)
            asked.append({*page, segments[index - 1].sourceRange, next.sourceRange, *starts});
        return starts.value_or(false);
    });
}

} // namespace

QList<SourcePage> pdfPagesByIndex(const ReadingPlan& plan)
{
    // Sorted in a copy, as the plan is const; pages with equal indexes keep the plan's order.
    QList<SourcePage> pages = plan.sourcePages;
    std::stable_sort(pages.begin(), pages.end(),
                     [](const SourcePage& a, const SourcePage& b) { return a.pageIndex < b.pageIndex; });
    return pages;
}

Result<PDFLayoutFindings, DocumentPresentationError> pdfLayoutFindings(
    const ReadingPlan& plan, const QList<SourcePage>& pages, const std::vector<PDFPageGeometry>& geometry,
    const std::vector<PDFOutlineEntry>& outline, const PDFOutlineLimits& limits, const CancellationToken& token)
{
    const QList<ReadingSegment>& segments = plan.segments;
    const qint64 pageCount = qint64(geometry.size());
    PDFLayoutFindings findings;
    findings.drafts = draftAsking(
        plan, pageCount,
        [&](qsizetype index, qint64 page) -> std::optional<bool> {
            return startsNewPDFParagraph(segments[index - 1], segments[index], geometry[size_t(page)]);
        },
        findings.askedBreaks);
    // The token is looked at between stages, so a cancelled run still finishes the stage it is in,
    // and its findings are dropped.
    if (token.isCancelled())
        return fail(DocumentPresentationError::cancelled());

    const QList<DraftBlock>& drafts = findings.drafts;
    // Sized before the loop so that a draft skipped below still has its place, with a default
    // metric and no colour runs, and the lists stay one per draft.
    findings.metrics.resize(drafts.size());
    findings.colors.resize(drafts.size());
    for (qsizetype index = 0; index < drafts.size(); ++index) {
        const qint64 page = drafts[index].pageIndex;
        // The page indexes both lists, so it must lie within each of them.
        if (page < 0 || page >= pageCount || page >= pages.size())
            continue;
        findings.metrics[index] = layoutMetric(drafts[index], &geometry[size_t(page)]);
        findings.colors[index] =
            pdfBlockColorRuns(drafts[index].sourceRange, geometry[size_t(page)], pages[page].canonicalText);
    }
    if (token.isCancelled())
        return fail(DocumentPresentationError::cancelled());

    auto marks = collectOutlineMarks(outline, pageCount, limits, token);
    if (!marks)
        return marks.failure();
    findings.outline = std::move(*marks);
    return findings;
}

std::optional<PDFLayoutFindings> pdfLayoutFindings(const KeptPDFLayout& kept, const ReadingPlan& plan)
{
    const PDFLayoutAnswers answers(kept);
    const QList<ReadingSegment>& segments = plan.segments;
    const qint64 pageCount = kept.pageCount;
    // Set by the first question without an answer and never cleared. The callback can only answer,
    // so the drafting runs to its end and its result is then discarded.
    bool missing = false;
    PDFLayoutFindings findings;
    findings.drafts = draftAsking(
        plan, pageCount,
        [&](qsizetype index, qint64 page) {
            const std::optional<bool> starts =
                answers.startsParagraph(page, segments[index - 1].sourceRange, segments[index].sourceRange);
            missing = missing || !starts;
            return starts;
        },
        findings.askedBreaks);
    if (missing)
        return std::nullopt;
    findings.metrics.resize(findings.drafts.size());
    findings.colors.resize(findings.drafts.size());
    for (qsizetype index = 0; index < findings.drafts.size(); ++index) {
        const DraftBlock& draft = findings.drafts[index];
        // keptPDFLayout leaves out drafts outside the page range, so looking one up would find
        // nothing and reject the whole kept layout. Such a draft keeps its default metric instead.
        if (draft.pageIndex < 0 || draft.pageIndex >= pageCount)
            continue;
        const KeptBlockLayout* block = answers.block(draft.pageIndex, draft.sourceRange);
        // One draft without a kept block is enough to give up: a partial result would mix real and
        // default typography.
        if (!block)
            return std::nullopt;
        findings.metrics[index] = block->metric;
        findings.colors[index] = block->colorRuns;
    }
    findings.outline = kept.outline;
    return findings;
}

KeptPDFLayout keptPDFLayout(const PDFLayoutFindings& findings, const ReadingPlan& plan, const QList<SourcePage>& pages,
                            const FileIdentity& copy, const PDFOutlineLimits& limits)
{
    KeptPDFLayout kept;
    const qint64 pageCount = pages.size();
    kept.documentID = plan.documentID;
    kept.copy = copy;
    kept.outlineLimits = limits;
    kept.pageCount = pageCount;
    // Taken over the pages in the order given, so callers pass them by index, as pdfPagesByIndex
    // returns them.
    kept.pageTextsDigest = pdfPageTextsDigest(pages);
    kept.paragraphBreaks = findings.askedBreaks;
    kept.blocks.reserve(findings.drafts.size());
    for (qsizetype index = 0; index < findings.drafts.size(); ++index) {
        const DraftBlock& draft = findings.drafts[index];
        // Relies on metrics and colors being as long as drafts, which both ways of making findings
        // ensure by resizing.
        if (draft.pageIndex >= 0 && draft.pageIndex < pageCount)
            kept.blocks.append({draft.pageIndex, draft.sourceRange, findings.metrics[index], findings.colors[index]});
    }
    kept.outline = findings.outline;
    return kept;
}

bool keepMeasuredPDFLayout(const SafeDirectory& dataFolder, const ReadingPlan& plan, const PDFMeasuredLayout& layout,
                           const PDFOutlineLimits& limits)
{
    const QList<SourcePage> pages = pdfPagesByIndex(plan);
    if (!layout.copy || layout.pages.size() != size_t(pages.size()))
        return false;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        // The pages are sorted, so an index equal to its position shows that they run 0, 1, 2
        // without gap or duplicate: indexes 0 and 2 fail at position 1. Texts are compared by
        // length alone, which is all that is asked of the measure here.
        if (pages[index].pageIndex != index
            || pages[index].canonicalText.size() != layout.pages[size_t(index)].textLength())
            return false;
    }
    auto findings = pdfLayoutFindings(plan, pages, layout.pages, layout.outline.entries(), limits);
    if (!findings)
        return false;
    return writePDFLayoutCache(dataFolder, keptPDFLayout(*findings, plan, pages, *layout.copy, limits));
}

} // namespace lumavoce
