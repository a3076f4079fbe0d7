#include "reader/builder/document_presentation_builder.h"

#include "documents/pdf/pdf_file_read.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/builder/pdf_layout.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;

// Something exists at the path, a dangling link included; the read decides whether it is usable.
bool somethingExistsAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

DocumentPresentationBuilder::DocumentPresentationBuilder() : DocumentPresentationBuilder(Configuration{}) {}

DocumentPresentationBuilder::DocumentPresentationBuilder(Configuration configuration)
    : m_configuration(configuration), m_worker(QStringLiteral("presentation-builder"))
{
}

QCoro::Task<Result<ReaderPresentation, DocumentPresentationError>> DocumentPresentationBuilder::build(
    ManagedDocument document, ReadingPlan plan, CancellationToken token)
{
    auto job = m_worker.run(token, [this, document = std::move(document), plan = std::move(plan), token] {
        return buildNow(document, plan, token);
    });
    auto built = co_await std::move(job);
    co_return built;
}

Result<ReaderPresentation, DocumentPresentationError> DocumentPresentationBuilder::buildNow(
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

    if (document.kind() != ManagedDocumentKind::pdf)
        return fail(Error::corruptDocument());
    auto bytes = readPdfFileBytes(path, m_configuration.maximumFileBytes);
    if (!bytes)
        return fail(bytes.error() == PdfFileReadFailure::fileMissing ? Error::fileMissing() : Error::corruptDocument());
    const std::optional<PdfDocument> pdf = PdfDocument::open(std::move(*bytes));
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
        const std::optional<PdfPage> page = pages[index].pageIndex == index ? pdf->page(int(index)) : std::nullopt;
        if (!page || page->text() != pages[index].canonicalText)
            return fail(Error::sourceMismatch(index));
    }

    const QList<ReaderPresentationFactory::DraftBlock> drafts = draftPDFBlocks(plan, *pdf);
    PdfPageCursor cursor(*pdf);
    QList<LayoutMetric> metrics;
    metrics.reserve(drafts.size());
    QList<ReaderBlockRole> roles;
    roles.reserve(drafts.size());
    for (const ReaderPresentationFactory::DraftBlock& draft : drafts) {
        metrics.append(layoutMetric(draft, cursor));
        roles.append(ReaderPresentationFactory::baseRole(draft.baseRole));
    }
    QList<ReaderBlock> blocks = ReaderPresentationFactory::finalizeBlocks(drafts, roles, plan.documentID);

    for (ReaderBlock& block : blocks) {
        if (token.isCancelled())
            return fail(Error::cancelled());
        // The pages were checked above: page i is at position i.
        const PdfPage* page = cursor.page(block.pageIndex);
        if (page && block.pageIndex >= 0 && block.pageIndex < pages.size())
            block.colorRuns = pdfBlockColorRuns(block, *page, pages[block.pageIndex].canonicalText);
    }
    if (token.isCancelled())
        return fail(Error::cancelled());

    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.blocks = std::move(blocks);
    presentation.chapters = ReaderPresentationFactory::assembleChapters({}, plan, m_configuration.fallbackPageSpan, false);
    presentation.extractionVersion = plan.extractionVersion;
    presentation.planVersion = plan.planVersion;
    presentation.presentationVersion = currentPresentationVersion;
    if (auto valid = presentation.validate(plan); !valid)
        return valid.failure();
    return presentation;
}

} // namespace lumavoce
