// The answers of the service interfaces that a factory need not give itself.

#include "library/store/store_services.h"

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "foundation/localized_text.h"
#include "foundation/resources_folder.h"

namespace lumavoce {

Status<ReaderHighlightError> HighlightStoreService::migrate(const QUuid&, const QList<SourcePage>&,
                                                            const QList<SourcePage>&)
{
    return success();
}

Status<ReaderHighlightError> HighlightStoreService::removeAll(const QUuid&)
{
    return success();
}

} // namespace lumavoce
