// Opening a book for reading: the cached plan reused or the plan rebuilt (extraction and planning
// off the GUI thread), a saved EPUB position carried across a new extraction, the presentation,
// the author, the engines, the start position, the player and the final save.

#include "library/store/app_store.h"
#include "library/store/managed_copy_check.h"

#include "foundation/folder_tree.h"
#include "foundation/uuid_text.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extracted_document.h"
#include "documents/extraction/document_extractor.h"
#include "documents/language/language_detection.h"
#include "documents/pdf_extraction_error.h"
#include "library/import/backup_exclusion.h"
#include "library/store/reading_start_choice.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"
#include "planning/model/reading_planning_error.h"
#include "planning/validation/reading_plan_validation.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"
#include "reader/presentation/reader_presentation_factory.h"
#include "reader/start/reading_start_policy.h"

#include <QFileInfo>

#include <cmath>

namespace lumavoce {

namespace {

constexpr qint64 reusableSegmentLength = 480;

const QString preferredRateKey = QStringLiteral("playback.preferredRate");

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

// The plan of an extracted document. A document without languages of its own and without an
// override gets the detected ones (nothing detected stays without metadata, as at import).
Result<ReadingPlan, PlanningFailure> buildReadingPlan(ExtractedDocument document,
                                                      const std::optional<QString>& languageOverride)
{
    if (!languageOverride && !document.languageMetadata) {
        DocumentLanguageMetadata detected = SpeechLanguagePolicy::detectDocumentLanguages(document.canonicalText);
        if (!detected.tags.isEmpty())
            document.languageMetadata = std::move(detected);
    }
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

struct AppStore::OpenRequest {
    QPointer<DocumentRecord> record;
    std::optional<QString> languageOverride;
    bool autoplay = false;
};

QString AppStore::finalSaveFailureMessage()
{
    return QStringLiteral(
        "The document opened, but its latest position could not be saved. Free some storage and try again.");
}

QString AppStore::overrideKey(const QUuid& documentID)
{
    return uuidText(documentID);
}

std::optional<QString> AppStore::languageOverrideFor(const QUuid& documentID) const
{
    const auto choice = ReadingLanguageChoice::fromRawValue(m_readingLanguageOverrides.value(overrideKey(documentID)))
                            .value_or(ReadingLanguageChoice());
    if (choice.value() == ReadingLanguageChoice::Case::automatic)
        return std::nullopt;
    return canonicalLanguageTag(choice.rawValue());
}

bool AppStore::shouldReloadForInstalledPack() const
{
    const ContinuousPlayer& player = *m_player;
    if (player.isActive() || !player.engineID().startsWith(QLatin1String("apple.system")) || !player.plan())
        return false;
    const ResolvedReadingLanguage language =
        SpeechLanguagePolicy::resolveReadingLanguage(player.plan()->languageMetadata);
    switch (language.kind) {
    case ResolvedReadingLanguage::Kind::mandarin:
        return installedOptionalPackController(QStringLiteral("zh-CN")) != nullptr;
    case ResolvedReadingLanguage::Kind::other:
        return installedOptionalPackController(language.tag) != nullptr;
    default:
        return false;
    }
}

void AppStore::preparePlayback(DocumentRecord* document, bool autoplay, bool forceReload)
{
    if (m_isImporting || !document)
        return;
    if (!forceReload && m_activeDocument && m_activeDocument->id() == document->id() && m_player->plan()
        && !shouldReloadForInstalledPack()) {
        setShowsReader(true);
        if (autoplay && !m_player->isActive())
            m_player->play();
        return;
    }

    setIsImporting(true);
    OpenRequest request{document, languageOverrideFor(document->id()), autoplay};
    const CancellationToken token;
    m_reading.openStarted(token);
    const QPointer<AppStore> self(this);
    auto task = TaskHandle<Success, CancellationError>::start(
        [self, request = std::move(request)](CancellationToken body) {
            return loadDocumentForPlayback(self, request, std::move(body));
        },
        token);
    // The task may already have ended (a missing copy fails before the first wait).
    if (m_reading.isOpening(token))
        m_operation = std::move(task);
}

void AppStore::endOpenOperation(const CancellationToken& token)
{
    if (m_reading.openEnded(token))
        m_operation = {};
    runNextImportBatchAfterOpening();
}

void AppStore::runNextImportBatchAfterOpening()
{
    runNextImportBatch();
}

QCoro::Task<Result<Success, CancellationError>> AppStore::loadDocumentForPlayback(QPointer<AppStore> store,
                                                                                  OpenRequest request,
                                                                                  CancellationToken token)
{
    // The outcome: none on success, else the message (none for a cancellation).
    struct Failure {
        std::optional<QString> message;
    };
    auto cancelled = [] { return std::optional<Failure>(Failure{}); };
    auto failed = [](QString text) { return std::optional<Failure>(Failure{std::move(text)}); };

    auto steps = [&]() -> QCoro::Task<std::optional<Failure>> {
        if (token.isCancelled() || !request.record)
            co_return cancelled();
        DocumentRecord* record = request.record;
        const ManagedDocument managed = store->managedFileURL(*record);
        const bool isEPUB = managed.kind() == ManagedDocumentKind::epub;
        if (!managedCopyExists(managed.localURL.toLocalFile()))
            co_return failed(fileMissingMessage(managed.kind()));
        std::optional<ManagedCopyFingerprint> provenFingerprint;
        {
            // The copy must still be the file that was imported, before a cached plan is trusted
            // or a new one made from it.
            const ManagedCopyFingerprint recorded{record->sha256(), record->fileModifiedAt()};
            auto proving =
                store->m_reading.worker().run(token,
                                              [path = managed.localURL.toLocalFile(), size = record->fileSizeBytes(),
                                               recorded, token]() -> Result<ManagedCopyCheck, CancellationError> {
                                                  auto checked = checkManagedCopy(path, size, recorded, token);
                                                  if (!checked && checked.error().isCancellation())
                                                      return fail(CancellationError{});
                                                  // A copy that cannot be read is left to the extraction, which says so.
                                                  return checked ? *checked : ManagedCopyCheck{};
                                              });
            auto proven = co_await std::move(proving);
            if (!store || !proven || !request.record)
                co_return cancelled();
            if (proven->damaged)
                co_return failed(damagedCopyMessage());
            // Kept once the book is open: a failed open leaves the record as it was.
            provenFingerprint = proven->updated;
        }

        // The cache: read, decoded and validated on the worker.
        const QString root = store->root();
        const QUuid documentID = record->id();
        const qint64 recordExtraction = record->extractionVersion();
        const std::optional<QString> languageOverride = request.languageOverride;
        auto lookUp = store->m_reading.worker().run(
            token, [root, documentID, recordExtraction, languageOverride]() -> Result<CachedPlan, CancellationError> {
                return lookUpCache(root, documentID, recordExtraction, languageOverride);
            });
        auto cached = co_await std::move(lookUp);
        if (!store || !cached || !request.record)
            co_return cancelled();

        ReadingPlan plan;
        if (cached->reusable) {
            plan = std::move(*cached->plan);
        } else {
            auto extraction = store->extractor().extract(managed, token);
            auto extracted = co_await std::move(extraction);
            if (!store || !request.record || token.isCancelled())
                co_return cancelled();
            if (!extracted) {
                if (isCancellationOfExtraction(extracted.error()))
                    co_return cancelled();
                co_return failed(importFailureMessage(extracted.error()));
            }

            // Planning runs on the worker; a cancelled open stops waiting for it and drops it.
            auto planning =
                store->m_reading.worker().run(token, [document = std::move(*extracted), languageOverride]() mutable {
                    return buildReadingPlan(std::move(document), languageOverride);
                });
            auto built = co_await std::move(planning);
            if (!store || !request.record || token.isCancelled())
                co_return cancelled();
            if (!built) {
                if (std::holds_alternative<CancellationError>(built.error()))
                    co_return cancelled();
                co_return failed(importFailureMessage(std::get<ReadingPlanningError>(built.error())));
            }
            plan = std::move(*built);

            // The new cache is written before the position and highlights move, so that a failed
            // write leaves both as they were and the next open migrates them once.
            const ReadingStartChoice::PositionMigration migration =
                ReadingStartChoice::migrationAfterRebuild(record->values(), cached->plan, plan, isEPUB);
            auto writing = store->m_reading.worker().run(
                token, [root, plan]() -> Result<bool, CancellationError> { return writeCache(root, plan); });
            auto written = co_await std::move(writing);
            if (!store || !request.record || !written)
                co_return cancelled();
            if (!*written)
                co_return failed(genericImportFailureSentence);
            if (migration.sourceLocation)
                record->setSourceLocation(*migration.sourceLocation);
            if (migration.segmentOffset)
                record->setSegmentOffset(*migration.segmentOffset);
            if (migration.migratesHighlights) {
                auto highlights =
                    store->readerHighlights().migrate(documentID, cached->plan->sourcePages, plan.sourcePages);
                if (!highlights)
                    co_return failed(genericImportFailureSentence);
            }
        }

        // The presentation, or the plan-only one when the builder fails.
        auto building = store->presentationBuilder().build(managed, plan, token);
        std::optional<ReaderPresentation> presentation = co_await std::move(building);
        if (!store || !request.record)
            co_return cancelled();
        if (!presentation)
            presentation = ReaderPresentationFactory::makeFallback(plan, isEPUB ? 1 : 10, isEPUB);

        if (token.isCancelled())
            co_return cancelled();
        if (!record->author()) {
            auto lookingUp = store->authorMetadata().author(managed, token);
            std::optional<QString> author = co_await std::move(lookingUp);
            if (!store || !request.record || token.isCancelled())
                co_return cancelled();
            record->setAuthor(author);
            if (token.isCancelled())
                co_return cancelled();
        }

        if (provenFingerprint)
            record->setFingerprint(provenFingerprint->sha256, provenFingerprint->modifiedAt);
        auto finishing = store->finishOpeningDocument(record, std::move(plan), std::move(*presentation), token);
        auto finished = co_await std::move(finishing);
        if (!store || !finished)
            co_return cancelled();
        if (request.autoplay)
            store->m_player->play();
        co_return std::nullopt;
    };

    auto running = steps();
    const std::optional<Failure> failure = co_await std::move(running);
    if (!store)
        co_return fail(CancellationError{});
    if (failure && failure->message && !token.isCancelled())
        store->setMessage(failure->message);
    store->endOpenOperation(token);
    if (failure)
        co_return fail(CancellationError{});
    co_return success();
}

QCoro::Task<Result<Success, CancellationError>> AppStore::finishOpeningDocument(DocumentRecord* record,
                                                                                ReadingPlan plan,
                                                                                ReaderPresentation presentation,
                                                                                CancellationToken token)
{
    const QPointer<AppStore> self(this);
    const QPointer<DocumentRecord> guarded(record);
    auto choosing = chooseSpeechEngine(plan, token);
    auto chosen = co_await std::move(choosing);
    if (!self || !guarded || !chosen || token.isCancelled())
        co_return fail(CancellationError{});
    SpeechEngineChoice choice = std::move(*chosen);
    ContinuousPlayer& player = *m_player;

    // The player still holds the previous book: its position is saved first.
    saveLatestPosition();

    setActiveDocument(record);
    setReaderPresentation(std::make_shared<const ReaderPresentation>(presentation));
    record->setLastOpened(m_services->currentDate());

    const DocumentRecordValues values = record->values();
    const qint64 savedIndex = ReadingStartChoice::savedSegmentIndex(plan, values.sourcePage, values.sourceLocation);
    const qint64 policyStart = ReadingStartPolicy::startSegmentIndex(presentation, plan);
    const bool usesSaved = ReadingStartChoice::usesSavedSegment(values, plan, savedIndex, policyStart);
    const qint64 startIndex = usesSaved ? savedIndex : policyStart;

    std::optional<QString> voiceID;
    const QList<TTSVoice> voices = choice.primary->availableVoices();
    for (const TTSVoice& voice : voices)
        if (voice.id == m_preferredVoiceID)
            voiceID = voice.id;
    if (!voiceID && !voices.isEmpty())
        voiceID = voices.first().id;

    float rate = 1.0f;
    if (m_preferredPlaybackRate) {
        rate = *m_preferredPlaybackRate;
    } else {
        rate = snappedPlaybackRate(values.playbackRate);
        setPreferredPlaybackRateValue(rate);
        writePreference(preferredRateKey, rate);
    }

    double startOffset = 0;
    if (usesSaved && startIndex >= 0 && startIndex < plan.segments.size()
        && choice.primary->identifier() == values.engineID && values.voiceID && values.voiceID == voiceID
        && std::isfinite(values.playbackRate) && values.playbackRate == rate)
        startOffset = record->restorableSegmentOffset(plan, plan.segments[startIndex]);

    record->setExtractionVersion(plan.extractionVersion);
    record->setPlanVersion(plan.planVersion);
    record->setHasResolvedReadingStart(true);
    record->setReadingStartPolicyVersion(ReadingStartChoice::currentPolicyVersion);

    player.load({.plan = std::move(plan),
                 .startIndex = startIndex,
                 .voiceID = voiceID,
                 .isFinished = values.completed,
                 .readingStartIndex = policyStart,
                 .engine = choice.primary,
                 .startOffset = startOffset,
                 .rate = rate,
                 .fallbackEngine = choice.fallback,
                 .fallbackNotice = choice.notice});

    if (m_publishesBookMetadata) {
        PlayerNowPlayingMetadata metadata;
        const QString title = record->displayName().trimmed();
        if (!title.isEmpty())
            metadata.title = title;
        player.setNowPlayingMetadata(metadata);
        player.publishNowPlaying();
    }

    m_reading.setArtworkKey(std::nullopt);
    setVisibleReaderIsDark(m_appearance == AppAppearance::dark        ? true
                               : m_appearance == AppAppearance::light ? false
                                                                      : m_reading.visibleReaderIsDark());

    QList<qint64> chapterStarts;
    for (const ReaderChapter& chapter : std::as_const(presentation.chapters))
        chapterStarts.append(chapter.startSegmentIndex);
    player.setChapterStartSegmentIndices(chapterStarts);

    player.updatePosition();
    player.notifyPosition();
    setShowsReader(true);

    if (!m_context->save() || !reloadDocuments())
        setMessage(finalSaveFailureMessage());
    else
        m_reading.positionSaved(monotonicNow());
    co_return success();
}

} // namespace lumavoce
