#include "reader/builder/document_presentation_builder.h"

#include "documents/pdf/pdf_file_read.h"
#include "documents/pdf/pdf_reader_pool.h"
#include "foundation/folder_tree.h"
#include "foundation/ordered_parallel.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/builder/epub_presentation.h"
#include "reader/builder/pdf_layout.h"
#include "reader/builder/pdf_layout_cache.h"
#include "reader/builder/pdf_outline.h"
#include "reader/builder/pdf_roles.h"
#include "reader/presentation/display_text.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QHash>

#include <algorithm>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;

// Fewer pages than this per extra worker are read on fewer threads: opening a reader costs a
// parse of the document's structure.
constexpr qint64 pagesPerWorker = 16;

// Something exists at the path, a dangling link included; the read decides whether it is usable.
bool somethingExistsAt(const QString& path)
{
    const auto status = itemStatus(path);
    return status && status->has_value();
}

} // namespace

DocumentPresentationBuilder::DocumentPresentationBuilder()
    : DocumentPresentationBuilder(Configuration{})
{
}

DocumentPresentationBuilder::DocumentPresentationBuilder(Configuration configuration)
    : m_configuration(configuration)
    , m_worker(QStringLiteral("presentation-builder"))
{
}

QCoro::Task<Result<ReaderPresentation, PresentationBuildError>> DocumentPresentationBuilder::build(
    ManagedDocument document, ReadingPlan plan, CancellationToken token, QString layoutFolder)
{
    auto job = m_worker.run(
        token,
        [this, document = std::move(document), plan = std::move(plan), token, layoutFolder = std::move(layoutFolder)] {
            return buildNow(document, plan, token, layoutFolder);
        });
    auto built = co_await std::move(job);
    co_return built;
}

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::buildNow(
    const ManagedDocument& document, const ReadingPlan& plan, const CancellationToken& token,
    const QString& layoutFolder) const
{
    if (!document.localURL.isLocalFile())
        return fail(Error::sourceMustBeAFileURL());
    if (document.id != plan.documentID)
        return fail(Error::documentMismatch());
    ParallelOptions validation;
    validation.workers = m_configuration.workers;
    validation.indexesPerWorker = pagesPerWorker;
    if (!validateReadingPlan(plan, validation))
        return fail(Error::invalidReadingPlan());
    const QString path = document.localURL.toLocalFile();
    if (!somethingExistsAt(path))
        return fail(Error::fileMissing());
    if (token.isCancelled())
        return fail(Error::cancelled());

    if (document.kind() == ManagedDocumentKind::epub) {
        auto publication = m_epubExtractor.extract(document.localURL, document.id, document.displayName, token);
        if (!publication)
            return fail(PresentationBuildError(publication.error()));
        const EPUBNavigationLimits limits{m_configuration.maximumOutlineEntries, m_configuration.maximumOutlineDepth,
                                          m_configuration.maximumOutlineLabelUTF16Units};
        auto built = buildEPUBPresentation(*publication, plan, limits, token);
        if (!built)
            return built.failure();
        return std::move(*built);
    }
    if (document.kind() != ManagedDocumentKind::pdf)
        return fail(Error::corruptDocument());
    return buildPDF(document, path, plan, token, layoutFolder);
}

// What the pages of a PDF give a presentation, one entry per draft (metrics and colours).
struct PDFLayoutFindings {
    QList<ReaderPresentationFactory::DraftBlock> drafts;
    QList<LayoutMetric> metrics;
    QList<QList<ReaderTextColorRun>> colors;
    QList<OutlineMark> outline;
};

namespace {

using DraftBlock = ReaderPresentationFactory::DraftBlock;

// The page on which the drafting may ask whether a paragraph ends before segment `index`: the
// first page of its range when the segment before it starts on the same page.
std::optional<qint64> pairPage(const QList<ReadingSegment>& segments, qsizetype index, qint64 pageCount)
{
    if (index < 1 || index >= segments.size())
        return std::nullopt;
    const qint64 page = segments[index].pageRange.lowerBound;
    if (page < 0 || page >= pageCount || segments[index - 1].pageRange.lowerBound != page)
        return std::nullopt;
    return page;
}

QList<SourcePage> pagesByIndex(const ReadingPlan& plan)
{
    QList<SourcePage> pages = plan.sourcePages;
    std::stable_sort(pages.begin(), pages.end(),
                     [](const SourcePage& a, const SourcePage& b) { return a.pageIndex < b.pageIndex; });
    return pages;
}

// The findings from a kept layout that answers every question this plan's drafting asks;
// nothing when one answer is missing.
std::optional<PDFLayoutFindings> findingsFromKept(const KeptPDFLayout& kept, const ReadingPlan& plan)
{
    const PDFLayoutAnswers answers(kept);
    const QList<ReadingSegment>& segments = plan.segments;
    const qint64 pageCount = kept.pageCount;
    bool missing = false;
    PDFLayoutFindings findings;
    findings.drafts =
        ReaderPresentationFactory::draftBlocks(plan, [&](const ReadingSegment&, const ReadingSegment& next, qint64) {
            const qsizetype index = &next - segments.constData();
            const std::optional<qint64> page = pairPage(segments, index, pageCount);
            if (!page)
                return false;
            const std::optional<bool> starts =
                answers.startsParagraph(*page, segments[index - 1].sourceRange, next.sourceRange);
            missing = missing || !starts;
            return starts.value_or(false);
        });
    if (missing)
        return std::nullopt;
    findings.metrics.resize(findings.drafts.size());
    findings.colors.resize(findings.drafts.size());
    for (qsizetype index = 0; index < findings.drafts.size(); ++index) {
        const DraftBlock& draft = findings.drafts[index];
        if (draft.pageIndex < 0 || draft.pageIndex >= pageCount)
            continue;
        const KeptBlockLayout* block = answers.block(draft.pageIndex, draft.sourceRange);
        if (!block)
            return std::nullopt;
        findings.metrics[index] = block->metric;
        findings.colors[index] = block->colorRuns;
    }
    findings.outline = kept.outline;
    return findings;
}

} // namespace

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::buildPDF(
    const ManagedDocument& document, const QString& path, const ReadingPlan& plan, const CancellationToken& token,
    const QString& layoutFolder) const
{
    const QList<SourcePage> pages = pagesByIndex(plan);
    const PDFOutlineLimits limits{m_configuration.maximumOutlineEntries, m_configuration.maximumOutlineDepth,
                                  m_configuration.maximumOutlineLabelUTF16Units};
    std::optional<SafeDirectory> folder;
    if (!layoutFolder.isEmpty()) {
        if (auto opened = SafeDirectory::openRoot(layoutFolder))
            folder = std::move(*opened);
    }

    // A layout kept from this very copy, for these page texts and limits, answers without a page.
    if (folder) {
        std::optional<KeptPDFLayout> kept = readPDFLayoutCache(*folder, plan.documentID);
        if (kept && kept->outlineLimits == limits && kept->pageCount == pages.size()) {
            const auto copy = fileIdentity(path);
            if (copy && *copy == kept->copy && kept->pageTextsDigest == pdfPageTextsDigest(pages)) {
                if (std::optional<PDFLayoutFindings> findings = findingsFromKept(*kept, plan))
                    return finishPDF(document, plan, std::move(*findings), token);
            }
        }
    }

    KeptPDFLayout measured;
    auto findings = measurePDF(path, plan, pages, limits, token, folder ? &measured : nullptr);
    if (!findings)
        return findings.failure();
    auto built = finishPDF(document, plan, *findings, token);
    if (built && folder && measured.documentID == plan.documentID) {
        measured.outline = findings->outline;
        // Best effort: without the file the next build reads the pages again.
        (void)writePDFLayoutCache(*folder, measured);
    }
    return built;
}

Result<PDFLayoutFindings, PresentationBuildError> DocumentPresentationBuilder::measurePDF(
    const QString& path, const ReadingPlan& plan, const QList<SourcePage>& pages, const PDFOutlineLimits& limits,
    const CancellationToken& token, KeptPDFLayout* kept) const
{
    const auto copyBefore = fileIdentity(path);
    auto bytes = readPdfFileBytes(path, m_configuration.maximumFileBytes);
    if (!bytes)
        return fail(bytes.error() == PDFFileReadFailure::fileMissing ? Error::fileMissing() : Error::corruptDocument());
    const auto copyAfter = fileIdentity(path);
    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(*bytes));
    if (!pdf)
        return fail(Error::corruptDocument());
    if (pdf->isEncrypted() || pdf->isLocked())
        return fail(Error::protectedDocument());

    if (pdf->pageCount() != pages.size())
        return fail(Error::sourceMismatch(0));

    // Pages are read on worker threads, each with a reader of its own, and their findings taken
    // in page order here, so the first page that disagrees decides the error as in a read one
    // page after another. A first pass checks each page's text and measures the paragraph gaps
    // the drafting asks about; the drafting then needs no page, and a second pass measures the
    // drafts' type and colours.
    PDFReaderPool readers(*pdf);
    const QList<SourcePage>& sorted = pages; // read by the workers: never detached
    const qint64 pageCount = sorted.size();
    const int workers =
        int(std::clamp<qint64>((pageCount - 1) / pagesPerWorker, 1, std::max(m_configuration.workers, 1)));
    ParallelOptions options;
    options.workers = workers;
    const auto withPage = [&](qint64 index, auto&& read) {
        std::optional<PDFDocument> reader = readers.lend();
        if (!reader)
            return read(nullptr);
        const std::optional<PDFPage> page = reader->page(int(index));
        auto result = read(page ? &*page : nullptr);
        readers.giveBack(std::move(*reader));
        return result;
    };

    // The drafting asks whether a paragraph ends between two segments in a row on one page.
    const QList<ReadingSegment>& segments = plan.segments;
    std::vector<std::vector<qsizetype>> pairsByPage(static_cast<size_t>(pageCount));
    for (qsizetype index = 1; index < segments.size(); ++index) {
        if (const std::optional<qint64> page = pairPage(segments, index, pageCount))
            pairsByPage[size_t(*page)].push_back(index);
    }
    std::vector<char> breaksBefore(size_t(segments.size()), 0);
    struct PageCheck {
        bool cancelled = false;
        bool matches = false;
        std::vector<char> breaks; // for pairsByPage of the page, in order
    };
    std::optional<PresentationBuildError> stopped;
    const auto checkPage = [&](qsizetype index) {
        PageCheck check;
        if (token.isCancelled()) {
            check.cancelled = true;
            return check;
        }
        if (sorted[index].pageIndex != index)
            return check;
        return withPage(index, [&](const PDFPage* page) {
            check.matches = page && page->text() == sorted[index].canonicalText;
            if (check.matches) {
                for (const qsizetype next : pairsByPage[size_t(index)])
                    check.breaks.push_back(startsNewPDFParagraph(segments[next - 1], segments[next], *page));
            }
            return check;
        });
    };
    const auto takeCheck = [&](qsizetype index, PageCheck&& check) {
        if (check.cancelled || token.isCancelled()) {
            stopped = Error::cancelled();
            return false;
        }
        if (!check.matches) {
            stopped = Error::sourceMismatch(index);
            return false;
        }
        const std::vector<qsizetype>& pairs = pairsByPage[size_t(index)];
        for (size_t k = 0; k < pairs.size(); ++k)
            breaksBefore[size_t(pairs[k])] = check.breaks[k];
        return true;
    };
    // The first page is read here, before any worker starts: state poppler builds once per
    // process on first use is then built by one thread.
    if (takeCheck(0, checkPage(0))) {
        if (workers > 1)
            readers.keepFirst();
        forEachInOrder(
            pageCount - 1, options, [&](qsizetype k) { return checkPage(k + 1); },
            [&](qsizetype k, PageCheck&& check) { return takeCheck(k + 1, std::move(check)); });
    }
    if (stopped)
        return fail(std::move(*stopped));

    PDFLayoutFindings findings;
    QList<KeptParagraphBreak> asked;
    findings.drafts =
        ReaderPresentationFactory::draftBlocks(plan, [&](const ReadingSegment&, const ReadingSegment& next, qint64) {
            const qsizetype index = &next - segments.constData();
            const bool starts = bool(breaksBefore[size_t(index)]);
            // Only what the drafting asks is kept.
            if (const std::optional<qint64> page = pairPage(segments, index, pageCount); page && kept)
                asked.append({*page, segments[index - 1].sourceRange, next.sourceRange, starts});
            return starts;
        });
    const QList<DraftBlock>& drafts = findings.drafts;

    std::vector<std::vector<qsizetype>> draftsByPage(static_cast<size_t>(pageCount));
    for (qsizetype index = 0; index < drafts.size(); ++index) {
        const qint64 page = drafts[index].pageIndex;
        if (page >= 0 && page < pageCount)
            draftsByPage[size_t(page)].push_back(index);
    }
    findings.metrics.resize(drafts.size());
    findings.colors.resize(drafts.size());
    struct PageMeasures {
        bool cancelled = false;
        std::vector<LayoutMetric> metrics;
        std::vector<QList<ReaderTextColorRun>> colors;
    };
    forEachInOrder(
        pageCount, options,
        [&](qsizetype index) {
            PageMeasures measures;
            const std::vector<qsizetype>& onPage = draftsByPage[size_t(index)];
            if (onPage.empty())
                return measures;
            if (token.isCancelled()) {
                measures.cancelled = true;
                return measures;
            }
            return withPage(index, [&](const PDFPage* page) {
                for (const qsizetype draft : onPage) {
                    measures.metrics.push_back(layoutMetric(drafts[draft], page));
                    // The pages were checked above: the plan's page i is the PDF's page i.
                    measures.colors.push_back(
                        page ? pdfBlockColorRuns(drafts[draft].sourceRange, *page, sorted[index].canonicalText)
                             : QList<ReaderTextColorRun>());
                }
                return measures;
            });
        },
        [&](qsizetype index, PageMeasures&& measures) {
            if (measures.cancelled || token.isCancelled()) {
                stopped = Error::cancelled();
                return false;
            }
            const std::vector<qsizetype>& onPage = draftsByPage[size_t(index)];
            for (size_t k = 0; k < measures.metrics.size(); ++k) {
                findings.metrics[onPage[k]] = measures.metrics[k];
                findings.colors[onPage[k]] = std::move(measures.colors[k]);
            }
            return true;
        });
    readers.close();
    if (stopped || token.isCancelled())
        return fail(Error::cancelled());

    auto outline = collectOutlineMarks(*pdf, limits, token);
    if (!outline)
        return outline.failure();
    findings.outline = std::move(*outline);

    // Kept only when the copy read is the one named: unchanged from before the read to after it.
    if (kept && copyBefore && copyAfter && *copyBefore == *copyAfter) {
        kept->documentID = plan.documentID;
        kept->copy = *copyBefore;
        kept->outlineLimits = limits;
        kept->pageCount = pageCount;
        kept->pageTextsDigest = pdfPageTextsDigest(pages);
        kept->paragraphBreaks = std::move(asked);
        kept->blocks.reserve(drafts.size());
        for (qsizetype index = 0; index < drafts.size(); ++index) {
            if (drafts[index].pageIndex >= 0 && drafts[index].pageIndex < pageCount)
                kept->blocks.append({drafts[index].pageIndex, drafts[index].sourceRange, findings.metrics[index],
                                     findings.colors[index]});
        }
    }
    return findings;
}

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::finishPDF(
    const ManagedDocument& document, const ReadingPlan& plan, const PDFLayoutFindings& findings,
    const CancellationToken& token) const
{
    if (token.isCancelled())
        return fail(Error::cancelled());
    const QList<DraftBlock>& drafts = findings.drafts;
    const QList<ReaderBlockRole> roles =
        assignRoles(drafts, findings.metrics, document.displayName, m_configuration.titleSearchPageCount);
    QList<ReaderBlock> blocks = ReaderPresentationFactory::finalizeBlocks(drafts, roles, plan.documentID);
    QHash<qint64, const SourcePage*> pages;
    for (const SourcePage& page : plan.sourcePages)
        pages.insert(page.pageIndex, &page);
    for (qsizetype index = 0; index < blocks.size() && index < findings.colors.size(); ++index) {
        ReaderBlock& block = blocks[index];
        block.colorRuns = findings.colors[index];
        // The colours were measured on the page as printed; a word shown as it is spoken moves them.
        const SourcePage* page = pages.value(block.pageIndex, nullptr);
        if (!block.displayEdits.isEmpty() && page && block.sourceRange.fitsWithin(page->canonicalText.size()))
            block.colorRuns = colorRunsThroughEdits(
                block.colorRuns,
                QStringView(page->canonicalText).sliced(block.sourceRange.location, block.sourceRange.length),
                block.displayEdits, block.sourceRange.location);
    }

    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.blocks = std::move(blocks);
    QList<ReaderPresentationFactory::ChapterCandidate> candidates =
        outlineCandidatesFromEntries(outlineEntriesFromMarks(findings.outline, plan));
    if (candidates.isEmpty())
        candidates = headingChapterCandidates(presentation.blocks, drafts, findings.metrics);
    presentation.chapters =
        ReaderPresentationFactory::assembleChapters(candidates, plan, m_configuration.fallbackPageSpan, false);
    presentation.extractionVersion = plan.extractionVersion;
    presentation.planVersion = plan.planVersion;
    presentation.presentationVersion = currentPresentationVersion;
    if (auto valid = presentation.validate(plan); !valid)
        return valid.failure();
    return presentation;
}

} // namespace lumavoce
