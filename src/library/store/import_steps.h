#pragma once

// The effectful steps of importing one staged file, one call each: verifying the inbox copy,
// copying it into managed storage, extracting, planning, writing the plan cache, looking up the
// author, saving, reloading and removing the inbox entry. The batch task runs them in that order
// and decides what each failure means; this class only does the work, so that tests can fail or
// cancel any single step while every other one stays real.
//
// Threads: every call is made on the GUI thread; `verify` and `plan` run their work off it.

#include "documents/extraction/document_extractor.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "library/import/import_planning.h"
#include "library/inbox/inbox_failure.h"
#include "library/inbox/inbox_files.h"
#include "library/inbox/inbox_lock.h"
#include "library/model/model_store_error.h"
#include "library/storage/managed_storage.h"
#include "library/store/import_state.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace lumavoce {

class DocumentAuthorMetadata;
class DocumentImporterService;
class ModelContext;

// What the import steps work with: the store's importer, extractor, author look-up and library,
// never the store itself.
struct ImportStepServices {
    DocumentImporterService& importer;
    DocumentExtractor& extractor;
    DocumentAuthorMetadata& authorMetadata;
    ModelContext& context;
    // The data folder, canonical.
    QString root;
    // Loads every record into the store's list again.
    std::function<Status<ModelStoreError>()> reloadDocuments;
};

// Whatever an import step can fail with. Nested variants keep each step's own error, so the
// user text comes from the error that happened (see importFailureMessage).
using ImportStepError = std::variant<CancellationError, InboxAccessError, DocumentImportError, DocumentExtractionError,
                                     ReadingPlanningError, ImportPlanCacheError, SafeFileError, ModelStoreError>;

// Whether the error is a cancellation, also one nested in a step's own error.
bool isImportCancellation(const ImportStepError& error);

class ImportSteps {
public:
    virtual ~ImportSteps() = default;

    // The path of the item's inbox copy once proven intact, checked under the inbox's lock on
    // the shared thread pool.
    virtual QCoro::Task<Result<QString, ImportStepError>> verify(ImportStepServices& services, ImportItem item);
    virtual QCoro::Task<Result<ManagedDocument, ImportStepError>> copy(ImportStepServices& services, ImportItem item,
                                                                       QString verifiedPath);
    // A proven starter-book file copied into managed storage under the book's identifier.
    virtual QCoro::Task<Result<ManagedDocument, ImportStepError>> copyIncludedBook(ImportStepServices& services,
                                                                                   QString path, QUuid id,
                                                                                   QString sha256);
    // With `pdfLayout`, a PDF's pages are also measured for the reader's presentation.
    virtual QCoro::Task<Result<ExtractedDocument, ImportStepError>> extract(
        ImportStepServices& services, ManagedDocument document, CancellationToken token,
        std::shared_ptr<PDFMeasuredLayout> pdfLayout = {});
    // Plans on the shared thread pool; the planning runs to its end even when the batch stops.
    virtual QCoro::Task<Result<ReadingPlan, ImportStepError>> plan(ImportStepServices& services,
                                                                   ExtractedDocument document);
    virtual Status<ImportStepError> writePlan(ImportStepServices& services, const ReadingPlan& plan);
    // Never fails: nothing when the file names no author.
    virtual QCoro::Task<std::optional<QString>> author(ImportStepServices& services, ManagedDocument document,
                                                       CancellationToken token);
    virtual Status<ImportStepError> save(ImportStepServices& services);
    virtual Status<ImportStepError> reload(ImportStepServices& services);
    virtual Status<ImportStepError> removeEntry(ImportStepServices& services, const ImportItem& item);
    // Removes the managed copy and the plan file of a failed import; true when nothing is left.
    virtual QCoro::Task<bool> removeFailedFiles(ImportStepServices& services, ManagedDocument document);
    // The file calls of every inbox operation the store runs on the GUI thread (listing,
    // marking, failure recording, removal).
    virtual const InboxFiles& inboxFiles() const { return InboxFiles::system(); }

    // The shared instance of these real steps (it holds no state).
    static ImportSteps& standard();
};

// The verified path of an entry's copy, checked under the inbox's lock. Blocking; any thread.
Result<QString, InboxAccessError> verifiedImportDocument(const ImportItem& item);

} // namespace lumavoce
