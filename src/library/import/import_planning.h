#pragma once

// The reading plan of a new import and its cache file, and the clean-up after a failed import.
//
// The plan cache file is "<id upper>.reading.json" directly in the data folder (the managed
// copy is "Documents/<id lower>.pdf|epub"); both belong to the same book.

#include "documents/extracted_document.h"
#include "documents/managed_document.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "library/import/backup_exclusion.h"
#include "library/import/document_importer.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_planning_error.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace lumavoce {

// Imports are planned with repeated-edge limit 2, page fraction 0.75, segments of at most 480
// units and no language override.
ReadingPlanner::Configuration importPlanningConfiguration();

// Detects a text's languages; the application's is the language policy's detection.
using DocumentLanguageDetector = std::function<DocumentLanguageMetadata(const QString& text)>;
DocumentLanguageDetector shippedLanguageDetector();

// Gives a document that declares no language the detector's answer as its language metadata.
// An answer without a tag (mixed scripts, ambiguous or too little text) is kept as such, so the
// book asks for a choice of language rather than being read as English. Only a text without any
// letter (a book of images) has nothing to detect and stays without metadata. A document's own
// metadata is never replaced.
void completeLanguageMetadata(ExtractedDocument& document, const DocumentLanguageDetector& detect);

// Plans an extracted document, its language metadata completed as above. Pure apart from the
// detector; may run on any thread.
Result<ReadingPlan, ReadingPlanningError> buildReadingPlanForImport(
    ExtractedDocument document, const DocumentLanguageDetector& detect = shippedLanguageDetector());

struct ImportPlanCacheError {
    enum class Kind {
        cache,      // encoding or writing the file failed (cacheError)
        backupMark, // the file was written but could not be excluded from backups (backupError)
    };

    Kind kind = Kind::cache;
    ReadingPlanCacheError cacheError;
    SafeFileError backupError;

    QString message() const;
    bool operator==(const ImportPlanCacheError&) const = default;
};

// Writes the plan's cache file atomically in the data folder (replacing an older one) and
// excludes it from backups. After a failure of the exclusion the file stays: the import's
// clean-up removes it.
Status<ImportPlanCacheError> writeImportPlanCache(const SafeDirectory& dataFolder, const ReadingPlan& plan,
                                                  const BackupExclusion& backup = BackupExclusion::system());

// Removes what a failed or cancelled import created: the managed copy (through the importer's
// worker), the plan cache file and the layout kept beside it. True when nothing of it is left; a folder under either name
// is never deleted and counts as left.
QCoro::Task<bool> removeFailedImportFiles(DocumentImporter& importer, const SafeDirectory& dataFolder,
                                          ManagedDocument document);

} // namespace lumavoce
