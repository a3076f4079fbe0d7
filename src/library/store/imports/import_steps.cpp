/*
 * Carries out the single steps that bring a book into the library, from checking the inbox entry
 * to saving the record and cleaning up. Each step works on the ImportStepServices it is handed,
 * and those that can fail wrap their own error in ImportStepError, so a caller handles one error
 * type. The order is the caller's: verify() yields the path that copy() takes, the extracted
 * document goes into plan(), and its plan into writePlan().
 */
#include "library/store/imports/import_steps.h"

#include "documents/extraction/document_author_metadata.h"
#include "library/inbox/inbox_maintenance.h"
#include "library/model/model_context.h"
#include "library/store/imports/import_services.h"
#include "library/store/imports/detached_work.h"

namespace lumavoce {

// Cancellation can sit at two depths: directly in the step error, or inside a
// DocumentExtractionError when the extraction was what stopped.
bool isImportCancellation(const ImportStepError& error)
{
    if (std::holds_alternative<CancellationError>(error))
        return true;
    if (const auto* extraction = std::get_if<DocumentExtractionError>(&error))
        return std::holds_alternative<CancellationError>(*extraction);
    return false;
}

Result<QString, InboxAccessError> verifiedImportDocument(const ImportItem& item)
{
    return underInboxLock(item.inbox, [&](const QString& root) { return inbox::verifiedDocument(root, item.entry); });
}

QCoro::Task<Result<QString, ImportStepError>> ImportSteps::verify(ImportStepServices&, ImportItem item)
{
    // The item is captured by value, so the detached work does not depend on this coroutine's
    // frame.
    auto verification = runDetached([item] { return verifiedImportDocument(item); });
    auto verified = co_await std::move(verification);
    if (!verified)
        co_return fail(ImportStepError(verified.error()));
    co_return std::move(*verified);
}

QCoro::Task<Result<ManagedDocument, ImportStepError>> ImportSteps::copy(ImportStepServices& services, ImportItem item,
                                                                        QString verifiedPath)
{
    DocumentImporter::ImportRequest request;
    request.source = QUrl::fromLocalFile(verifiedPath);
    // The request carries the inbox entry's own id rather than a new one, which ties the copy to
    // its entry.
    request.id = item.entry.id;
    request.title = item.entry.filename;
    // The copy must be the bytes the inbox verified.
    request.expectedSha256 = item.entry.sha256;
    auto importing = services.importer.documentImporter().import(std::move(request));
    auto imported = co_await std::move(importing);
    if (!imported)
        co_return fail(ImportStepError(imported.error()));
    co_return std::move(*imported);
}

QCoro::Task<Result<ManagedDocument, ImportStepError>> ImportSteps::copyIncludedBook(ImportStepServices& services,
                                                                                    QString path, QUuid id,
                                                                                    QString sha256)
{
    // No title is set here, unlike in copy(); the delivery gives the record its title from the
    // catalog.
    DocumentImporter::ImportRequest request;
    request.source = QUrl::fromLocalFile(path);
    request.id = id;
    // The copy must be the bytes just proven.
    request.expectedSha256 = std::move(sha256);
    auto importing = services.importer.documentImporter().import(std::move(request));
    auto imported = co_await std::move(importing);
    if (!imported)
        co_return fail(ImportStepError(imported.error()));
    co_return std::move(*imported);
}

QCoro::Task<Result<ExtractedDocument, ImportStepError>> ImportSteps::extract(
    ImportStepServices& services, ManagedDocument document, CancellationToken token,
    std::shared_ptr<PDFMeasuredLayout> pdfLayout)
{
    auto extraction = services.extractor.extract(std::move(document), std::move(token), std::move(pdfLayout));
    auto extracted = co_await std::move(extraction);
    if (!extracted)
        co_return fail(ImportStepError(extracted.error()));
    co_return std::move(*extracted);
}

QCoro::Task<Result<ReadingPlan, ImportStepError>> ImportSteps::plan(ImportStepServices&, ExtractedDocument document)
{
    // The extracted document is moved into the closure, which then owns it for as long as planning
    // runs.
    auto planning = runDetached([document = std::move(document)] { return buildReadingPlanForImport(document); });
    auto planned = co_await std::move(planning);
    if (!planned)
        co_return fail(ImportStepError(planned.error()));
    co_return std::move(*planned);
}

Status<ImportStepError> ImportSteps::writePlan(ImportStepServices& services, const ReadingPlan& plan)
{
    // The root is opened afresh for each write, and a failure to open it is reported just like a
    // failed write.
    auto folder = SafeDirectory::openRoot(services.root);
    if (!folder)
        return fail(ImportStepError(folder.error()));
    if (auto written = writeImportPlanCache(*folder, plan); !written)
        return fail(ImportStepError(written.error()));
    return success();
}

// Returns an optional and no error, so a book without a findable author does not fail its import
// here.
QCoro::Task<std::optional<QString>> ImportSteps::author(ImportStepServices& services, ManagedDocument document,
                                                        CancellationToken token)
{
    auto lookup = services.authorMetadata.author(std::move(document), std::move(token));
    co_return co_await std::move(lookup);
}

// A failed save is only reported. Dropping the pending insert is up to the caller, as the
// starter-book delivery does with rollback().
Status<ImportStepError> ImportSteps::save(ImportStepServices& services)
{
    if (auto saved = services.context.save(); !saved)
        return fail(ImportStepError(saved.error()));
    return success();
}

// Comes after save(); when it fails, what was saved stays saved.
Status<ImportStepError> ImportSteps::reload(ImportStepServices& services)
{
    if (auto loaded = services.reloadDocuments(); !loaded)
        return fail(ImportStepError(loaded.error()));
    return success();
}

// Takes the inbox lock as the verification does, because it changes the same entries.
Status<ImportStepError> ImportSteps::removeEntry(ImportStepServices&, const ImportItem& item)
{
    const InboxFiles& files = inboxFiles();
    auto removed =
        underInboxLock(item.inbox, [&](const QString& root) { return inbox::remove(root, item.entry, files); });
    if (!removed)
        return fail(ImportStepError(removed.error()));
    return success();
}

QCoro::Task<bool> ImportSteps::removeFailedFiles(ImportStepServices& services, ManagedDocument document)
{
    // When the root cannot be opened, the answer is false and the removal is not even started.
    auto folder = SafeDirectory::openRoot(services.root);
    if (!folder)
        co_return false;
    auto removal = removeFailedImportFiles(services.importer.documentImporter(), *folder, std::move(document));
    co_return co_await std::move(removal);
}

ImportSteps& ImportSteps::standard()
{
    // Stateless: every call works on the services it is given.
    static ImportSteps steps;
    // The static is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    return steps;
}

} // namespace lumavoce
