#include "reader/builder/document_presentation_builder.h"

#include "documents/pdf/pdf_file_read.h"
#include "foundation/folder_tree.h"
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
    if (!validateReadingPlan(plan))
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
    for (qsizetype index = 0; index < pages.size(); ++index) {
        if (token.isCancelled())
            return fail(Error::cancelled());
        const std::optional<PDFPage> page = pages[index].pageIndex == index ? pdf->page(int(index)) : std::nullopt;
        if (!page || page->text() != pages[index].canonicalText)
            return fail(Error::sourceMismatch(index));
    }

    // The drafts' metrics and colours are read while the drafting walk is on their page, so
    // each page is opened once after the check.
    PDFPageCursor cursor(*pdf);
    QList<LayoutMetric> metrics;
    QList<QList<ReaderTextColorRun>> colors;
    bool cancelled = false;
    const QList<ReaderPresentationFactory::DraftBlock> drafts =
        draftPDFBlocks(plan, cursor, [&](const ReaderPresentationFactory::DraftBlock& draft) {
            cancelled = cancelled || token.isCancelled();
            if (cancelled)
                return;
            metrics.append(layoutMetric(draft, cursor));
            // The pages were checked above: the plan's page i is the PDF's page i.
            const PDFPage* page = cursor.page(draft.pageIndex);
            const bool known = draft.pageIndex >= 0 && draft.pageIndex < pages.size();
            colors.append(page && known
                              ? pdfBlockColorRuns(draft.sourceRange, *page, pages[draft.pageIndex].canonicalText)
                              : QList<ReaderTextColorRun>());
        });
    if (cancelled || token.isCancelled())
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
