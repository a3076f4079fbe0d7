#include "documents/extraction/document_author_metadata.h"
#include "library/store/app_store.h"
#include "library/store/import_steps.h"

namespace lumavoce {

QCoro::Task<std::optional<QString>> ImportSteps::title(AppStore& store, ManagedDocument document,
                                                       CancellationToken token)
{
    // Starter books keep the catalogue's titles; this step names what the user brought.
    auto lookup = store.authorMetadata().title(std::move(document), std::move(token));
    co_return co_await std::move(lookup);
}

} // namespace lumavoce
