// Fills in the authors that library records lack, from their books' own files.

#include "documents/extraction/document_author_metadata.h"
#include "library/model/model_context.h"
#include "library/store/imports/library_imports.h"
#include "foundation/event_loop_yield.h"

#include <QPointer>

namespace lumavoce {

void LibraryImports::startAuthorBackfill()
{
    QList<ManagedDocument> work;
    for (const DocumentRecord* record : std::as_const(m_host.documents()))
        if (!record->author())
            work.append(m_host.managedFileURL(*record));
    if (work.isEmpty())
        return;
    const QPointer<LibraryImports> weak(this);
    m_authorBackfill = StoreOperation::start(
        [weak, work = std::move(work)](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            // Runs after the opening that started it, one book at a time.
            EventLoopYield started;
            co_await started;
            for (const ManagedDocument& document : work) {
                if (!weak || token.isCancelled())
                    break;
                // The lookup checks the managed file and answers nothing for any problem.
                auto lookup = weak->m_parts.authorMetadata.author(document, token);
                const std::optional<QString> author = co_await std::move(lookup);
                if (!weak || token.isCancelled())
                    break;
                if (!author)
                    continue;
                const QList<DocumentRecord*>& records = weak->m_host.documents();
                const auto record = std::find_if(records.cbegin(), records.cend(),
                                                 [&](const DocumentRecord* each) { return each->id() == document.id; });
                // A record removed meanwhile is not found; one authored meanwhile keeps its author.
                if (record == records.cend() || (*record)->author())
                    continue;
                (*record)->setAuthor(author);
                // A failed save leaves the author pending: the next successful save writes it.
                [[maybe_unused]] auto saved = weak->m_parts.context.save();
            }
            co_return success();
        });
}

} // namespace lumavoce
