// Preparing a book for reading: the managed copy proven, the cached plan reused or the plan
// rebuilt (extraction and planning off the GUI thread), a saved EPUB position carried across a new
// extraction, the presentation and the author.

#include "library/store/reading/book_opening.h"

#include "documents/epub/model/epub_extraction_error.h"
#include "documents/extracted_document.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "documents/pdf_extraction_error.h"
#include "foundation/folder_tree.h"
#include "library/import/backup_exclusion.h"
#include "library/import/import_planning.h"
#include "library/store/imports/import_state.h"
#include "library/store/imports/managed_copy_check.h"
#include "library/store/reading/reading_start_choice.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"
#include "planning/model/reading_planning_error.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/presentation/reader_presentation_factory.h"

namespace lumavoce {

namespace {

constexpr qint64 reusableSegmentLength = 480;

// What the cache look-up found: the decoded plan (the old plan of a rebuild) and whether it is
// current enough to be used as it is.
struct CachedPlan {
    std::optional<ReadingPlan> plan;
    bool reusable = false;
};

bool isReusable(const ReadingPlan& plan, const QUuid& documentID, qint64 recordExtractionVersion,
                const std::optional<QString>& languageOverride)
{
    if (plan.documentID != documentID || recordExtractionVersion != currentExtractionVersion
        || plan.extractionVersion != recordExtractionVersion || plan.planVersion != currentPlanVersion)
        return false;
    const std::optional<QString> planOverride =
        plan.languageOverride ? std::optional<QString>(plan.languageOverride->identifier) : std::nullopt;
    if (planOverride != languageOverride)
        return false;
    if (!validateReadingPlan(plan, ReadingPlanner().parallelOptions()))
        return false;
    for (const ReadingSegment& segment : plan.segments)
        if (segment.sourceRange.length > reusableSegmentLength)
            return false;
    return true;
}

// Reads, decodes and checks the cache. The cache is read through one descriptor without following
// a link and with the size cap; a refused or damaged file is no cache.
CachedPlan lookUpCache(const QString& root, const QUuid& documentID, qint64 recordExtractionVersion,
                       const std::optional<QString>& languageOverride)
{
    CachedPlan cached;
    auto folder = SafeDirectory::openRoot(root);
    if (!folder)
        return cached;
    auto plan = readReadingPlanCache(*folder, documentID);
    if (!plan)
        return cached;
    cached.reusable = isReusable(*plan, documentID, recordExtractionVersion, languageOverride);
    cached.plan = std::move(*plan);
    return cached;
}

// Writes the cache atomically and marks it as one that backups may skip.
bool writeCache(const QString& root, const ReadingPlan& plan)
{
    auto folder = SafeDirectory::openRoot(root);
    if (!folder)
        return false;
    if (!writeReadingPlanCache(*folder, plan))
        return false;
    return BackupExclusion::system().exclude(*folder, readingPlanCacheFileName(plan.documentID)).hasValue();
}

using PlanningFailure = std::variant<ReadingPlanningError, CancellationError>;

// The plan of an extracted document. Without an override its language metadata is completed as
// at import, so a re-extracted book keeps the outcome it was imported with.
Result<ReadingPlan, PlanningFailure> buildReadingPlan(ExtractedDocument document,
                                                      const std::optional<QString>& languageOverride)
{
    if (!languageOverride)
        completeLanguageMetadata(document, shippedLanguageDetector());
    ReadingPlanner::Configuration configuration{2, 0.75, reusableSegmentLength, std::nullopt};
    if (languageOverride)
        configuration.languageOverride = DocumentLanguageTag{*languageOverride};
    auto plan = ReadingPlanner{configuration}.makePlan(document);
    if (!plan)
        return fail(PlanningFailure(plan.error()));
    return std::move(*plan);
}

bool managedCopyExists(const QString& path)
{
    const auto status = itemStatus(path);
    return status && status->has_value();
}

QString damagedCopyMessage()
{
    return QStringLiteral("This book's document file in the library was changed or damaged on disk, so Lumavoce "
                          "will not read it. Remove the book and import the original file again.");
}

QString fileMissingMessage(ManagedDocumentKind kind)
{
    if (kind == ManagedDocumentKind::epub)
        return importFailureMessage(EPUBExtractionError(EPUBExtractionError::Kind::fileMissing));
    return importFailureMessage(PDFExtractionError::of(PDFExtractionError::Kind::fileMissing));
}

bool isCancellationOfExtraction(const DocumentExtractionError& error)
{
    if (std::holds_alternative<CancellationError>(error))
        return true;
    const auto* epub = std::get_if<EPUBExtractionError>(&error);
    return epub && epub->kind() == EPUBExtractionError::Kind::cancelled;
}

} // namespace

QCoro::Task<Result<PreparedBook, OpeningFailure>> prepareBookForReading(BookOpeningServices services,
                                                                        ManagedDocument managed,
                                                                        QPointer<DocumentRecord> guarded,
                                                                        std::optional<QString> languageOverride,
                                                                        CancellationToken token)
{
    if (token.isCancelled() || !guarded)
        co_return fail(OpeningFailure{});
    DocumentRecord* record = guarded;
    const bool isEPUB = managed.kind() == ManagedDocumentKind::epub;
    if (!managedCopyExists(managed.localURL.toLocalFile()))
        co_return fail(OpeningFailure{fileMissingMessage(managed.kind())});
    // The cache: read, decoded and validated on the worker.
    const QString root = services.root;
    const QUuid documentID = record->id();
    const qint64 recordExtraction = record->extractionVersion();
    auto lookUp = services.worker.run(
        token, [root, documentID, recordExtraction, languageOverride]() -> Result<CachedPlan, CancellationError> {
            return lookUpCache(root, documentID, recordExtraction, languageOverride);
        });
    auto cached = co_await std::move(lookUp);
    if (!services.owner || !cached || !guarded)
        co_return fail(OpeningFailure{});

    std::optional<ManagedCopyFingerprint> provenFingerprint;
    {
        // The copy must still be the file that was imported, before a cached plan is trusted or a
        // new one made from it; a new one reads the whole copy, so its bytes are compared always.
        const ManagedCopyFingerprint recorded{record->sha256(), record->fileModifiedAt()};
        const bool readsWholeCopy = !cached->reusable;
        auto proving =
            services.worker.run(token,
                                [path = managed.localURL.toLocalFile(), size = record->fileSizeBytes(), recorded, token,
                                 readsWholeCopy]() -> Result<ManagedCopyCheck, CancellationError> {
                                    auto checked = checkManagedCopy(path, size, recorded, token, readsWholeCopy);
                                    if (!checked && checked.error().isCancellation())
                                        return fail(CancellationError{});
                                    // A copy that cannot be read is left to the extraction, which says so.
                                    return checked ? *checked : ManagedCopyCheck{};
                                });
        auto proven = co_await std::move(proving);
        if (!services.owner || !proven || !guarded)
            co_return fail(OpeningFailure{});
        if (proven->damaged)
            co_return fail(OpeningFailure{damagedCopyMessage()});
        // Kept once the book is open: a failed open leaves the record as it was.
        provenFingerprint = proven->updated;
    }

    ReadingPlan plan;
    if (cached->reusable) {
        plan = std::move(*cached->plan);
    } else {
        auto extraction = services.extractor.extract(managed, token);
        auto extracted = co_await std::move(extraction);
        if (!services.owner || !guarded || token.isCancelled())
            co_return fail(OpeningFailure{});
        if (!extracted) {
            if (isCancellationOfExtraction(extracted.error()))
                co_return fail(OpeningFailure{});
            co_return fail(OpeningFailure{importFailureMessage(extracted.error())});
        }

        // Planning runs on the worker; a cancelled open stops waiting for it and drops it.
        auto planning = services.worker.run(token, [document = std::move(*extracted), languageOverride]() mutable {
            return buildReadingPlan(std::move(document), languageOverride);
        });
        auto built = co_await std::move(planning);
        if (!services.owner || !guarded || token.isCancelled())
            co_return fail(OpeningFailure{});
        if (!built) {
            if (std::holds_alternative<CancellationError>(built.error()))
                co_return fail(OpeningFailure{});
            co_return fail(OpeningFailure{importFailureMessage(std::get<ReadingPlanningError>(built.error()))});
        }
        plan = std::move(*built);

        // The new cache is written before the position and highlights move, so that a failed
        // write leaves both as they were and the next open migrates them once.
        const ReadingStartChoice::PositionMigration migration =
            ReadingStartChoice::migrationAfterRebuild(record->values(), cached->plan, plan, isEPUB);
        auto writing = services.worker.run(
            token, [root, plan]() -> Result<bool, CancellationError> { return writeCache(root, plan); });
        auto written = co_await std::move(writing);
        if (!services.owner || !guarded || !written)
            co_return fail(OpeningFailure{});
        if (!*written)
            co_return fail(OpeningFailure{genericImportFailureSentence});
        if (migration.sourceLocation)
            record->setSourceLocation(*migration.sourceLocation);
        if (migration.segmentOffset)
            record->setSegmentOffset(*migration.segmentOffset);
        if (migration.migratesHighlights) {
            auto highlights = services.highlights.migrate(documentID, cached->plan->sourcePages, plan.sourcePages);
            if (!highlights)
                co_return fail(OpeningFailure{genericImportFailureSentence});
        }
    }

    // The presentation, or the plan-only one when the builder fails.
    auto building = services.presentationBuilder.build(managed, plan, token);
    std::optional<ReaderPresentation> presentation = co_await std::move(building);
    if (!services.owner || !guarded)
        co_return fail(OpeningFailure{});
    if (!presentation)
        presentation = ReaderPresentationFactory::makeFallback(plan, isEPUB ? 1 : 10, isEPUB);

    if (token.isCancelled())
        co_return fail(OpeningFailure{});
    if (!record->author()) {
        auto lookingUp = services.authorMetadata.author(managed, token);
        std::optional<QString> author = co_await std::move(lookingUp);
        if (!services.owner || !guarded || token.isCancelled())
            co_return fail(OpeningFailure{});
        record->setAuthor(author);
        if (token.isCancelled())
            co_return fail(OpeningFailure{});
    }

    if (provenFingerprint)
        record->setFingerprint(provenFingerprint->sha256, provenFingerprint->modifiedAt);
    co_return PreparedBook{std::move(plan), std::move(*presentation)};
}

} // namespace lumavoce
