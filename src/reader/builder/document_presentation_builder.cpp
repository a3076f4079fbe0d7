#include "reader/builder/document_presentation_builder.h"

#include "documents/pdf/pdf_file_read.h"
#include "documents/pdf/pdf_reader_pool.h"
#include "foundation/folder_tree.h"
#include "foundation/ordered_parallel.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/builder/epub_presentation.h"
#include "reader/builder/pdf_layout.h"
#include "reader/builder/pdf_outline.h"
#include "reader/builder/pdf_roles.h"
#include "reader/presentation/reader_presentation_factory.h"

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
    ManagedDocument document, ReadingPlan plan, CancellationToken token)
{
    auto job = m_worker.run(token, [this, document = std::move(document), plan = std::move(plan), token] {
        return buildNow(document, plan, token);
    });
    auto built = co_await std::move(job);
    co_return built;
}

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::buildNow(
    const ManagedDocument& document, const ReadingPlan& plan, const CancellationToken& token) const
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
    return buildPDF(document, path, plan, token);
}

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::buildPDF(
    const ManagedDocument& document, const QString& path, const ReadingPlan& plan, const CancellationToken& token) const
{
    auto bytes = readPdfFileBytes(path, m_configuration.maximumFileBytes);
    if (!bytes)
        return fail(bytes.error() == PDFFileReadFailure::fileMissing ? Error::fileMissing() : Error::corruptDocument());
    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(*bytes));
    if (!pdf)
        return fail(Error::corruptDocument());
    if (pdf->isEncrypted() || pdf->isLocked())
        return fail(Error::protectedDocument());

    QList<SourcePage> pages = plan.sourcePages;
    std::stable_sort(pages.begin(), pages.end(),
                     [](const SourcePage& a, const SourcePage& b) { return a.pageIndex < b.pageIndex; });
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
        const qint64 page = segments[index].pageRange.lowerBound;
        if (page >= 0 && page < pageCount && segments[index - 1].pageRange.lowerBound == page)
            pairsByPage[size_t(page)].push_back(index);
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

    const QList<ReaderPresentationFactory::DraftBlock> drafts =
        ReaderPresentationFactory::draftBlocks(plan, [&](const ReadingSegment&, const ReadingSegment& next, qint64) {
            return bool(breaksBefore[size_t(&next - segments.constData())]);
        });

    std::vector<std::vector<qsizetype>> draftsByPage(static_cast<size_t>(pageCount));
    for (qsizetype index = 0; index < drafts.size(); ++index) {
        const qint64 page = drafts[index].pageIndex;
        if (page >= 0 && page < pageCount)
            draftsByPage[size_t(page)].push_back(index);
    }
    QList<LayoutMetric> metrics(drafts.size());
    QList<QList<ReaderTextColorRun>> colors(drafts.size());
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
                metrics[onPage[k]] = measures.metrics[k];
                colors[onPage[k]] = std::move(measures.colors[k]);
            }
            return true;
        });
    readers.close();
    if (stopped || token.isCancelled())
        return fail(Error::cancelled());

    const QList<ReaderBlockRole> roles =
        assignRoles(drafts, metrics, document.displayName, m_configuration.titleSearchPageCount);
    QList<ReaderBlock> blocks = ReaderPresentationFactory::finalizeBlocks(drafts, roles, plan.documentID);
    for (qsizetype index = 0; index < blocks.size() && index < colors.size(); ++index)
        blocks[index].colorRuns = colors[index];

    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.blocks = std::move(blocks);
    if (token.isCancelled())
        return fail(Error::cancelled());
    const PDFOutlineLimits limits{m_configuration.maximumOutlineEntries, m_configuration.maximumOutlineDepth,
                                  m_configuration.maximumOutlineLabelUTF16Units};
    auto outlined = outlineChapterCandidates(*pdf, plan, limits, token);
    if (!outlined)
        return outlined.failure();
    QList<ReaderPresentationFactory::ChapterCandidate> candidates = *outlined;
    if (candidates.isEmpty())
        candidates = headingChapterCandidates(presentation.blocks, drafts, metrics);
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
