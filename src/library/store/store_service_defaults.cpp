// The answers of the service interfaces that a factory need not give itself.

#include "library/store/store_services.h"

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "foundation/localized_text.h"
#include "foundation/resources_folder.h"
#include "library/model/model_context.h"

namespace lumavoce {

StoreExtractors::StoreExtractors() = default;
StoreExtractors::StoreExtractors(StoreExtractors&&) noexcept = default;
StoreExtractors& StoreExtractors::operator=(StoreExtractors&&) noexcept = default;
StoreExtractors::~StoreExtractors() = default;

QCoro::Task<bool> PresentationBuilderService::keepMeasuredLayout(ManagedDocument, ReadingPlan,
                                                                 std::shared_ptr<const PDFMeasuredLayout>)
{
    co_return false;
}

QCoro::Task<std::optional<ReaderPresentation>> PresentationBuilderService::build(ManagedDocument, ReadingPlan,
                                                                                 CancellationToken)
{
    co_return std::nullopt;
}

Status<ReaderHighlightError> HighlightStoreService::migrate(const QUuid&, const QList<SourcePage>&,
                                                            const QList<SourcePage>&)
{
    return success();
}

Status<ReaderHighlightError> HighlightStoreService::removeAll(const QUuid&)
{
    return success();
}

namespace {

StoreServiceError serviceError(const ManagedStorageError& error)
{
    if (const auto* refusal = std::get_if<StorageRecoveryError>(&error))
        return StoreServiceError{*refusal == StorageRecoveryError::unsafeManagedDirectory
                                     ? QStringLiteral("unsafeManagedDirectory")
                                     : QStringLiteral("quarantineCollision")};
    return StoreServiceError{std::get<SafeFileError>(error).message()};
}

} // namespace

Status<StoreServiceError> StartUpRepairs::finishPendingRemovals(const ModelContext& context,
                                                                const LibraryAtStartUp& library)
{
    if (auto finished = lumavoce::finishPendingRemovals(library.root, recordedCopies(library, context)); !finished)
        return fail(serviceError(finished.error()));
    return success();
}

StartUpRecovery StartUpRepairs::recoverInterruptedImports(ModelContext& context, const LibraryAtStartUp& library)
{
    return recoverAtStartUp(context, library);
}

StartUpRepairs& StoreServices::startUpRepairs()
{
    // Holds no state: one serves every store.
    static StartUpRepairs standard;
    return standard;
}

IncludedBookSource StoreServices::includedBooks()
{
    return IncludedBookSource{resourcesFolder(), appLanguageCode(), LegacySamplePins::shipped()};
}

} // namespace lumavoce
