/*
 * Turns an extracted document into a reading plan, stores that plan and undoes an import's files
 * when it fails. Missing language metadata is filled in before planning, so the planner works on
 * the completed document. Storing writes the cache file and then marks it as excluded from
 * backups, and each step reports its own error. The clean-up rebuilds the cache file name from the
 * document's identifier, so both must keep using the same naming function.
 */
#include "library/import/import_planning.h"

#include "planning/model/reading_plan_json.h"
#include "reader/builder/pdf_layout_cache.h"
#include "documents/language/language_detection.h"

namespace lumavoce {

ReadingPlanner::Configuration importPlanningConfiguration()
{
    return ReadingPlanner::Configuration{2, 0.75, 480, std::nullopt};
}

DocumentLanguageDetector shippedLanguageDetector()
{
    return [](const QString& text) { return SpeechLanguagePolicy::detectDocumentLanguages(text); };
}

void completeLanguageMetadata(ExtractedDocument& document, const DocumentLanguageDetector& detect)
{
    // Existing metadata is tested first, so such a document is never scanned for letters. A text
    // such as "12 - 34" has no letters and returns unchanged.
    if (document.languageMetadata || !SpeechLanguagePolicy::containsLetters(document.canonicalText))
        return;
    document.languageMetadata = detect(document.canonicalText);
}

Result<ReadingPlan, ReadingPlanningError> buildReadingPlanForImport(ExtractedDocument document,
                                                                    const DocumentLanguageDetector& detect)
{
    // The document was taken by value, so the caller's object keeps its missing metadata.
    completeLanguageMetadata(document, detect);
    return ReadingPlanner{importPlanningConfiguration()}.makePlan(document);
}

QString ImportPlanCacheError::message() const
{
    return kind == Kind::cache ? cacheError.message() : backupError.message();
}

Status<ImportPlanCacheError> writeImportPlanCache(const SafeDirectory& dataFolder, const ReadingPlan& plan,
                                                  const BackupExclusion& backup)
{
    if (auto written = writeReadingPlanCache(dataFolder, plan); !written)
        return fail(ImportPlanCacheError{ImportPlanCacheError::Kind::cache, written.error(), {}});
    if (auto excluded = backup.exclude(dataFolder, readingPlanCacheFileName(plan.documentID)); !excluded)
        return fail(ImportPlanCacheError{ImportPlanCacheError::Kind::backupMark, {}, excluded.error()});
    return success();
}

QCoro::Task<bool> removeFailedImportFiles(DocumentImporter& importer, const SafeDirectory& dataFolder,
                                          ManagedDocument document)
{
    // Name and identifier are taken before the document is moved into the importer; afterwards its
    // fields can no longer be relied on.
    const QString planFile = readingPlanCacheFileName(document.id);
    const QUuid id = document.id;
    auto removal = importer.remove(std::move(document));
    const bool copyRemoved = (co_await std::move(removal)).hasValue();
    // Runs whether or not the copy went; a missing file counts as removed.
    const bool planRemoved = dataFolder.removeFile(planFile).hasValue();
    const bool layoutRemoved = removePDFLayoutCache(dataFolder, id);
    // The three outcomes were stored first, so the short-circuiting here cannot skip a removal:
    // false, true, true still means the plan and layout are gone.
    co_return copyRemoved&& planRemoved&& layoutRemoved;
}

} // namespace lumavoce
