#include "reader/builder/document_presentation_builder.h"

#include "documents/pdf/pdf_file_read.h"
#include "documents/pdf/pdf_reader_pool.h"
#include "foundation/folder_tree.h"
#include "foundation/ordered_parallel.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/builder/epub_presentation.h"
#include "reader/builder/pdf_layout.h"
#include "reader/builder/pdf_layout_cache.h"
#include "reader/builder/pdf_layout_findings.h"
#include "reader/builder/pdf_outline.h"
#include "reader/builder/pdf_roles.h"
#include "reader/presentation/display_text.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QHash>

#include <algorithm>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;
using DraftBlock = ReaderPresentationFactory::DraftBlock;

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

DocumentPresentationBuilder::~DocumentPresentationBuilder()
{
    // The worker then joins a build whose page reads end at once.
    m_stopping.cancel();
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

QCoro::Task<bool> DocumentPresentationBuilder::keepMeasuredLayout(ReadingPlan plan,
                                                                  std::shared_ptr<const PDFMeasuredLayout> layout,
                                                                  QString layoutFolder)
{
    auto job = m_worker.run(
        [this, plan = std::move(plan), layout = std::move(layout), layoutFolder = std::move(layoutFolder)] {
            auto folder = SafeDirectory::openRoot(layoutFolder);
            if (!layout || !folder)
                return false;
            const PDFOutlineLimits limits{m_configuration.maximumOutlineEntries, m_configuration.maximumOutlineDepth,
                                          m_configuration.maximumOutlineLabelUTF16Units};
            return keepMeasuredPDFLayout(*folder, plan, *layout, limits);
        });
    const bool kept = co_await std::move(job);
    co_return kept;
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

Result<ReaderPresentation, PresentationBuildError> DocumentPresentationBuilder::buildPDF(
    const ManagedDocument& document, const QString& path, const ReadingPlan& plan, const CancellationToken& token,
    const QString& layoutFolder) const
{
    const QList<SourcePage> pages = pdfPagesByIndex(plan);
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
                if (std::optional<PDFLayoutFindings> findings = pdfLayoutFindings(*kept, plan))
                    return finishPDF(document, plan, std::move(*findings), token);
            }
        }
    }

    PDFMeasuredLayout measured;
    if (auto read = measurePDF(path, pages, token, measured); !read)
        return read.failure();
    auto findings = pdfLayoutFindings(plan, pages, measured.pages, measured.outline.entries(), limits, token);
    if (!findings)
        return findings.failure();
    auto built = finishPDF(document, plan, *findings, token);
    // Kept only when the copy read is the one named: unchanged from before the read to after it.
    // Best effort: without the file the next build reads the pages again.
    if (built && folder && measured.copy)
        (void)writePDFLayoutCache(*folder, keptPDFLayout(*findings, plan, pages, *measured.copy, limits));
    return built;
}

Status<PresentationBuildError> DocumentPresentationBuilder::measurePDF(const QString& path,
                                                                       const QList<SourcePage>& pages,
                                                                       const CancellationToken& token,
                                                                       PDFMeasuredLayout& measured) const
{
    const auto copyBefore = fileIdentity(path);
    auto bytes = readPdfFileBytes(path, m_configuration.maximumFileBytes);
    if (!bytes)
        return fail(bytes.error() == PDFFileReadFailure::fileMissing ? Error::fileMissing() : Error::corruptDocument());
    const auto copyAfter = fileIdentity(path);

    // A cancellation of the build, or the builder going, abandons the page being read.
    const CancellationToken stop = m_stopping.child();
    const CancellationRegistration forwarding = token.onCancelled([stop] { stop.cancel(); });
    const std::optional<PDFDocument> pdf = openPDFForReading(std::move(*bytes), m_configuration.pageReader, stop);
    if (!pdf)
        return fail(Error::corruptDocument());
    if (pdf->isEncrypted() || pdf->isLocked())
        return fail(Error::protectedDocument());
    if (pdf->pageCount() != pages.size())
        return fail(Error::sourceMismatch(0));

    // Each page is read once, on worker threads each with a reader of their own: checked against
    // the plan's text and measured. Taken in page order here, so the first page that disagrees
    // decides the error as in a read one page after another.
    const qint64 pageCount = pages.size();
    const int workers =
        int(std::clamp<qint64>((pageCount - 1) / pagesPerWorker, 1, std::max(m_configuration.workers, 1)));
    // Page readers are shared by the workers, each giving its reader back as soon as it has a
    // page; in this process each worker needs a reader of its own (the first one stays aside).
    // Page readers all start at once, loading while the outline is read here, rather than each
    // with its first page.
    const bool readApart = m_configuration.pageReader.has_value();
    PDFReaderPool readers(*pdf, readApart ? std::clamp(m_configuration.pageReaders, 1, workers) : workers + 1);
    if (readApart)
        readers.startAll();
    PDFOutlineEntries outline(*pdf);
    ParallelOptions options;
    options.workers = workers;
    struct PageCheck {
        bool cancelled = false;
        bool matches = false;
        std::optional<PDFPageGeometry> geometry;
        std::vector<std::optional<qsizetype>> outlineCharacters;
    };
    const auto checkPage = [&](qsizetype index) {
        PageCheck check;
        if (token.isCancelled() || stop.isCancelled()) {
            check.cancelled = true;
            return check;
        }
        if (pages[index].pageIndex != index)
            return check;
        std::optional<PDFDocument> reader = readers.lend();
        if (!reader)
            return check;
        const std::optional<PDFPage> page = reader->page(int(index));
        if (readApart)
            readers.giveBack(std::move(*reader));
        if (page) {
            check.matches = page->text() == pages[index].canonicalText;
            if (check.matches) {
                check.geometry = PDFPageGeometry::of(*page);
                check.outlineCharacters = outline.charactersOn(*page);
            }
        }
        if (!readApart)
            readers.giveBack(std::move(*reader));
        return check;
    };
    measured.pages.reserve(size_t(pageCount));
    std::optional<PresentationBuildError> stopped;
    const auto takeCheck = [&](qsizetype index, PageCheck&& check) {
        if (check.cancelled || token.isCancelled() || stop.isCancelled()) {
            stopped = Error::cancelled();
            return false;
        }
        if (!check.matches) {
            stopped = Error::sourceMismatch(index);
            return false;
        }
        measured.pages.push_back(std::move(*check.geometry));
        outline.take(int(index), check.outlineCharacters);
        return true;
    };
    // Read in this process, the first page is read here before any worker starts: state poppler
    // builds once per process on first use is then built by one thread. Pages read in page
    // readers all go to the workers.
    const qsizetype readHere = readApart ? 0 : 1;
    if (readApart || takeCheck(0, checkPage(0))) {
        if (workers > 1 && !readApart)
            readers.keepFirst();
        forEachInOrder(
            pageCount - readHere, options, [&](qsizetype k) { return checkPage(k + readHere); },
            [&](qsizetype k, PageCheck&& check) { return takeCheck(k + readHere, std::move(check)); });
    }
    readers.close();
    if (stopped)
        return fail(std::move(*stopped));
    measured.outline = std::move(outline);
    if (copyBefore && copyAfter && *copyBefore == *copyAfter)
        measured.copy = *copyBefore;
    return success();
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
