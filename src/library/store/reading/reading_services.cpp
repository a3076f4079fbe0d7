// The answers of the reading service interfaces that a factory need not give itself.

#include "library/store/reading/reading_services.h"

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
