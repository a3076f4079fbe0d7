#include "app/wiring/default_store_services.h"

#include "library/inbox/inbox_maintenance.h"

#include "documents/epub/epub_extractor.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "documents/extraction/document_own_title.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "foundation/resources_folder.h"
#include "library/catalog/included_book_catalog.h"
#include "library/import/document_importer.h"
#include "library/preferences/settings_preference_store.h"
#include "library/maintenance/start_up_maintenance.h"
#include "library/storage/managed_storage.h"
#include "library/store/app_store.h"
#include "platform/audio/qt_cue_player.h"
#include "playback/continuous_player.h"
#include "pronunciation/english/service/neural_english_engine.h"
#include "reader/builder/document_presentation_builder.h"
#include "reader/highlights/reader_highlight_store.h"
#include "speech/engine/speech_error.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/inference/onnx_kokoro_session.h"
#include "speech/piper/onnx_piper_session.h"
#include "playback/startup_sound.h"
#include "speech/system/system_tts_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumavoce {

namespace {

// The presentation builder on its own worker; any failure, cancellation included, is none.
class ReaderPresentationBuilder final : public PresentationBuilderService {
public:
    explicit ReaderPresentationBuilder(const PresentationBuilderConfiguration& configuration)
        : m_builder(DocumentPresentationBuilder::Configuration{
            configuration.fallbackPageSpan, configuration.titleSearchPageCount, configuration.maximumOutlineEntries,
            configuration.maximumOutlineDepth, configuration.maximumOutlineLabelUTF16Units, 104857600})
    {
    }
    QCoro::Task<std::optional<ReaderPresentation>> build(ManagedDocument document, ReadingPlan plan,
                                                         CancellationToken token) override
    {
        // What the pages of a managed copy answer is kept in its data folder, beside the plan cache.
        const QString dataFolder = dataFolderOfManagedCopy(document.localURL.toLocalFile()).value_or(QString());
        auto building = m_builder.build(std::move(document), std::move(plan), std::move(token), dataFolder);
        auto built = co_await std::move(building);
        if (!built)
            co_return std::nullopt;
        co_return std::move(*built);
    }

    QCoro::Task<bool> keepMeasuredLayout(ManagedDocument document, ReadingPlan plan,
                                         std::shared_ptr<const PDFMeasuredLayout> layout) override
    {
        const QString dataFolder = dataFolderOfManagedCopy(document.localURL.toLocalFile()).value_or(QString());
        if (dataFolder.isEmpty())
            co_return false;
        auto keeping = m_builder.keepMeasuredLayout(std::move(plan), std::move(layout), dataFolder);
        co_return co_await std::move(keeping);
    }

private:
    DocumentPresentationBuilder m_builder;
};

class ReaderHighlightService final : public HighlightStoreService {
public:
    explicit ReaderHighlightService(const QString& folder)
        : m_store(QUrl::fromLocalFile(folder))
    {
    }
    Status<ReaderHighlightError> migrate(const QUuid& documentID, const QList<SourcePage>& oldPages,
                                         const QList<SourcePage>& newPages) override
    {
        return m_store.migrate(documentID, oldPages, newPages);
    }
    Status<ReaderHighlightError> removeAll(const QUuid& documentID) override { return m_store.removeAll(documentID); }

private:
    ReaderHighlightStore m_store;
};
class ManagedCopyImporter final : public DocumentImporterService {
public:
    ManagedCopyImporter(const QString& folder, qint64 limit)
        : m_importer(folder, limit)
    {
    }
    DocumentImporter& documentImporter() override { return m_importer; }

private:
    DocumentImporter m_importer;
};

StoreServiceError serviceError(const ManagedStorageError& error)
{
    if (const auto* refusal = std::get_if<StorageRecoveryError>(&error))
        return StoreServiceError{*refusal == StorageRecoveryError::unsafeManagedDirectory
                                     ? QStringLiteral("unsafeManagedDirectory")
                                     : QStringLiteral("quarantineCollision")};
    return StoreServiceError{std::get<SafeFileError>(error).message()};
}

// The copies of records that exist: each readable record, and each row that cannot be read but
// still names its book (its copy keeps the kind it has).
QList<RecordedCopy> recordedCopies(const AppStore& store)
{
    QList<RecordedCopy> records;
    for (const DocumentRecord* record : store.documents())
        records.append({record->id(), store.managedFileURL(*record).localURL.fileName()});
    for (const QString& row : store.context().unreadableRows())
        if (const QUuid id = QUuid::fromString(row); !id.isNull())
            records.append({id, QString()});
    return records;
}

// Pending removals and interrupted imports are repaired, books whose records were lost adopted
// again, missing authors filled in and the starter books delivered.
class StoreMaintenance final : public ImportMaintenanceService {
public:
    Status<StoreServiceError> finishPendingRemovals(AppStore& store) override
    {
        // A parked book whose row cannot be read still has its record: its removal is undone.
        if (auto finished = lumavoce::finishPendingRemovals(store.root(), recordedCopies(store)); !finished)
            return fail(serviceError(finished.error()));
        return success();
    }
    Result<qint64, StoreServiceError> recoverInterruptedImports(AppStore& store) override
    {
        // Rows that cannot be read are kept in a copy of the library file and taken out of it, so
        // that their books come back from their copies like any other book that lost its record.
        // While that fails, their books stay hidden and everything of theirs stays in place.
        const qsizetype unreadable = store.context().unreadableRows().size();
        if (unreadable > 0) {
            if (auto kept = store.context().setAsideUnreadableRows(store.services().currentDate()))
                store.addStartupNotice(AppStore::unreadableRowsSetAsideMessage(unreadable, *kept));
        }
        QSet<QUuid> known;
        for (const DocumentRecord* record : store.documents())
            known.insert(record->id());
        for (const QString& row : store.context().unreadableRows())
            if (const QUuid id = QUuid::fromString(row); !id.isNull())
                known.insert(id);
        // Adds and removals of inbox entries that a stopped process left half done are completed
        // or undone first, so that the entries named below are the ones that stay.
        if (QFileInfo::exists(store.localImportInbox().directory)) {
            auto inboxWork = underInboxLock(store.localImportInbox(), [&](const QString& root) {
                return inbox::finishInterruptedWork(root, store.services().importSteps().inboxFiles());
            });
            if (inboxWork && inboxWork->abandonedAdds > 0)
                store.addStartupNotice(AppStore::abandonedAddsMessage(inboxWork->abandonedAdds));
        }
        const QSet<QUuid> inboxIDs = inboxEntryIDs(store.localImportInbox().directory);
        // Starter books are named by the catalogue, as their delivery names them.
        QHash<QUuid, QString> starterTitles;
        const IncludedBookSource starters = store.services().includedBooks();
        if (auto catalogue = IncludedBookCatalog::load(starters.language, starters.resourcesFolder)) {
            for (const IncludedBook& book : std::as_const(*catalogue))
                starterTitles.insert(book.id, book.title);
        }
        // Every managed copy without a record is a book: adopted, with or without its plan. Both
        // scans below read the same listing of the data folder: adopting a book moves no file, and
        // the recovery moves no managed copy. A copy that cannot be adopted now stays where it is
        // and is tried again at the next start.
        auto contents = listDataFolder(store.root());
        auto orphans = contents
            ? findOrphanedBooks(store.root(), *contents, known, inboxIDs, starterTitles, documentOwnTitle)
            : Result<QList<OrphanedBook>, ManagedStorageError>(contents.failure());
        if (!orphans || !store.adoptOrphanedBooks(*orphans))
            store.addStartupNotice(AppStore::adoptionFailureMessage());
        else
            for (const OrphanedBook& book : std::as_const(*orphans))
                known.insert(book.id);
        // A starter book's staging copy and plan are its own: the next delivery replaces them.
        QSet<QUuid> redelivered = inboxIDs;
        for (auto starter = starterTitles.cbegin(); starter != starterTitles.cend(); ++starter)
            redelivered.insert(starter.key());
        auto secured = contents ? lumavoce::recoverInterruptedImports(store.root(), *contents, known, redelivered)
                                : Result<qint64, ManagedStorageError>(contents.failure());
        removeLeftoverFiles(store.root(), known, store.services().currentDate());
        if (!secured)
            return fail(serviceError(secured.error()));
        return *secured;
    }
    void startAuthorBackfill(AppStore& store) override { store.startAuthorBackfill(); }
    void deliverIncludedBooksIfNeeded(AppStore& store) override { store.deliverIncludedBooksIfNeeded(); }
};

} // namespace

DefaultStoreServices::DefaultStoreServices()
    : m_maintenance(std::make_unique<StoreMaintenance>())
{
}
DefaultStoreServices::~DefaultStoreServices() = default;

std::unique_ptr<PresentationBuilderService> DefaultStoreServices::presentationBuilder(
    const PresentationBuilderConfiguration& configuration)
{
    return std::make_unique<ReaderPresentationBuilder>(configuration);
}

std::unique_ptr<DocumentAuthorMetadata> DefaultStoreServices::authorMetadata()
{
    // The author-metadata worker reads EPUB package documents with an extractor of its own.
    m_authorEPUB = std::make_unique<EPUBExtractorWorker>(EPUBExtractor());
    return std::make_unique<DocumentAuthorMetadata>(m_authorEPUB->packageMetadataSource());
}

StoreExtractors DefaultStoreServices::extractors(const PDFExtractor::Configuration& pdf,
                                                 const EPUBExtractorConfiguration& epub)
{
    StoreExtractors made;
    made.pdf = std::make_shared<PDFExtractor>(pdf);
    made.epub = std::make_unique<EPUBExtractorWorker>(EPUBExtractor(epub));
    made.document = std::make_unique<DocumentExtractor>(made.pdf, made.epub->publicationSource());
    return made;
}

std::shared_ptr<PreferenceStore> DefaultStoreServices::standardPreferences()
{
    return SettingsPreferenceStore::standard();
}

Result<QString, StoreServiceError> DefaultStoreServices::defaultDataFolder()
{
    const QString overridden = qEnvironmentVariable("LUMAVOCE_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return fail(StoreServiceError{QStringLiteral("no user data folder: ") + dataHome});
    return QDir::cleanPath(dataHome + QStringLiteral("/LumavoceDesktop"));
}

std::unique_ptr<DocumentImporterService> DefaultStoreServices::documentImporter(const QString& documentsFolder,
                                                                                qint64 fileSizeLimit)
{
    return std::make_unique<ManagedCopyImporter>(documentsFolder, fileSizeLimit);
}

std::unique_ptr<HighlightStoreService> DefaultStoreServices::highlightStore(const QString& folder)
{
    return std::make_unique<ReaderHighlightService>(folder);
}

StorefrontProvider DefaultStoreServices::defaultStorefrontProvider()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> DefaultStoreServices::optionalLanguageDefinitions()
{
    const QString resources = resourcesFolder();
    if (resources.isEmpty())
        return QList<OptionalLanguagePackDefinition>();
    return loadBundledDefinitions(resources);
}

TTSEngineRef DefaultStoreServices::englishEngine()
{
    return makeNeuralEnglishEngine();
}

bool DefaultStoreServices::englishVoiceInstalled()
{
    const QString folder = neuralReaderAssetsFolder();
    if (folder.isEmpty())
        return false;
    const QFileInfo model(folder + u'/' + kokoroModelFile.toString());
    return model.isFile() && !model.isSymLink();
}

std::shared_ptr<PlaybackStartupCue> DefaultStoreServices::startCue()
{
    return std::make_shared<StartupSound>(qtCuePlayerFactory());
}

TTSEngineRef DefaultStoreServices::systemEngine(const QString& languageTag)
{
    return std::make_shared<SystemTTSEngine>(languageTag);
}

std::unique_ptr<ContinuousPlayer> DefaultStoreServices::player(TTSEngineRef engine, TTSEngineRef fallback,
                                                               std::shared_ptr<PlaybackStartupCue> cue)
{
    return std::make_unique<ContinuousPlayer>(std::move(engine), std::move(fallback), std::move(cue),
                                              PlayerServices::system());
}

QCoro::Task<bool> DefaultStoreServices::systemVoiceReads(QString languageTag)
{
    // The tag as the system-voice engine for it normalises it; a tag it refuses has no voice.
    const std::optional<QString> language = SpeechLanguagePolicy::normalizedLanguageTag(languageTag);
    if (!language)
        co_return false;
    auto checking = SystemVoiceLanguageCheck::shared()->languageIsRead(*language, makeSystemSpeechSynthesizer());
    co_return co_await std::move(checking);
}

QCoro::Task<void> DefaultStoreServices::dropPackVoice(QString voiceID, bool piper)
{
    if (piper) {
        auto unloading = ONNXPiperSession::shared()->unloadVoice(voiceID);
        co_await std::move(unloading);
    } else {
        ONNXKokoroSession::shared().removeOptionalVoice(voiceID);
    }
}

ImportMaintenanceService& DefaultStoreServices::importMaintenance()
{
    return *m_maintenance;
}

} // namespace lumavoce
