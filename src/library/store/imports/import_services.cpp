// The answers of the import service interfaces that a factory need not give itself.

#include "library/store/imports/import_services.h"

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "foundation/localized_text.h"
#include "foundation/resources_folder.h"
#include "library/store/imports/import_steps.h"

namespace lumavoce {

// The four are defined here because the header only forward-declares EPUBExtractorWorker and
// DocumentExtractor, and the unique_ptr members need the complete types to delete what they own.
StoreExtractors::StoreExtractors() = default;
StoreExtractors::StoreExtractors(StoreExtractors&&) noexcept = default;
StoreExtractors& StoreExtractors::operator=(StoreExtractors&&) noexcept = default;
StoreExtractors::~StoreExtractors() = default;

// Ignores its arguments and finishes without awaiting anything, so a builder that keeps no layout
// need not override it.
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

ImportSteps& ImportServices::importSteps()
{
    return ImportSteps::standard();
}

IncludedBookSource ImportServices::includedBooks()
{
    // Made anew on each call, so the language is whatever appLanguageCode() returns when a
    // delivery starts.
    return IncludedBookSource{resourcesFolder(), appLanguageCode(), LegacySamplePins::shipped()};
}

} // namespace lumavoce
