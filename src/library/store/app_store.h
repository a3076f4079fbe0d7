#pragma once

// The one observable application state. Every view reads and changes the library through the
// store, and the store owns every long-running service: the library model context, the
// extractors, the importer and inboxes, the pack install controllers and the player (outside
// services come from the StoreServices factory it is opened with).
//
// Observable properties notify only on a real change: assigning the current value stores it and
// emits nothing. Records compare by identity, lists of records element by element.
//
// Opening runs the start-up steps in a fixed order (see app_store.cpp) and either gives a ready
// store or the error of the step that failed; what earlier steps made on disk stays, nothing is
// deleted. A recovery outcome is left in `message`.
//
// Threads: create, use and destroy on the GUI thread.

#include "documents/epub/model/epub_configuration.h"
#include "documents/managed_document.h"
#include "documents/pdf/pdf_extractor.h"
#include "foundation/result.h"
#include "foundation/task.h"
#include "library/appearance/app_appearance.h"
#include "library/maintenance/start_up_maintenance.h"
#include "library/model/document_record.h"
#include "library/model/model_context.h"
#include "library/order/library_sort_order.h"
#include "library/preferences/preference_store.h"
#include "library/storage/incoming_document_inbox.h"
#include "library/storage/managed_storage.h"
#include "library/store/book_opening.h"
#include "library/store/book_reading.h"
#include "library/store/import_bookkeeping.h"
#include "library/store/import_state.h"
#include "library/store/packs/language_packs.h"
#include "library/store/import_steps.h"
#include "library/store/listening_advertising.h"
#include "library/store/speech_engine_choice.h"
#include "library/store/now_playing_artwork.h"
#include "library/store/store_services.h"
#include "documents/language/reading_language.h"
#include "foundation/serial_worker.h"
#include "foundation/task.h"
#include "packs/store/model_pack_store_error.h"
#include "speech/engine/speech_error.h"
#include "planning/model/reading_plan.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace lumavoce {

struct ReaderPresentation;
class ContinuousPlayer;

struct AppStoreOptions {
    // The data folder; none means the default one.
    std::optional<QString> root;
    // The preference store; none means the desktop's own on the default data folder, else none.
    std::shared_ptr<PreferenceStore> preferenceDefaults;
    std::optional<QString> sharedInboxDirectory;
    std::optional<QString> sharedInboxFilenamePrefix;
    ImportStagingObserver importStagingObserver;
    StorefrontProvider starterStorefrontProvider;
    bool deliversIncludedBooks = true;
};

// Why the store could not open: the failing start-up step and its cause.
struct AppStoreOpenError {
    int step = 0;
    std::variant<StoreServiceError, SafeFileError, ModelStoreError, DefinitionLoadError, ManagedStorageError> cause;
    // The library file, when the cause is the library file's.
    QString storePath;

    // What the application shows: the library file's own problem with its path, else the
    // general storage text.
    QString message() const;
};

class AppStore final : public QObject {
    Q_OBJECT

public:
    using InterruptedArtifactKind = lumavoce::InterruptedArtifactKind;
    using StorageRecoveryError = lumavoce::StorageRecoveryError;
    using ImportItem = lumavoce::ImportItem;
    using ImportBatch = lumavoce::ImportBatch;

    // A file left behind by an interrupted import.
    struct InterruptedArtifact {
        QUuid documentID;
        QString sourcePath;
        InterruptedArtifactKind kind = InterruptedArtifactKind::document;
        bool operator==(const InterruptedArtifact&) const = default;
    };

    inline static const QString dataFolderName = QStringLiteral("LumavoceDesktop");
    inline static const QString documentsFolderName = QStringLiteral("Documents");
    inline static const QString highlightsFolderName = QStringLiteral("Highlights");
    inline static const QString importInboxFolderName = lumavoce::importInboxFolderName;
    inline static const QString languagePacksFolderName = QStringLiteral("LanguagePacks");
    static constexpr qint64 importFileSizeLimit = 104857600;

    static Result<std::unique_ptr<AppStore>, AppStoreOpenError> open(std::unique_ptr<StoreServices> services,
                                                                     AppStoreOptions options = {});
    ~AppStore() override;

    // Observable properties.
    const QList<DocumentRecord*>& documents() const { return m_documents; }
    DocumentRecord* activeDocument() const { return m_activeDocument; }
    bool isImporting() const { return m_isImporting; }
    const std::optional<DocumentImportProgress>& importProgress() const { return m_importProgress; }
    const QList<DocumentImportResult>& importResults() const { return m_importResults; }
    const std::optional<QString>& message() const { return m_message; }
    bool showsReader() const { return m_showsReader; }
    bool showsLibrarySettings() const { return m_showsLibrarySettings; }
    bool showsLibraryImporter() const { return m_showsLibraryImporter; }
    const std::shared_ptr<const ReaderPresentation>& readerPresentation() const { return m_readerPresentation; }
    const QString& preferredVoiceID() const { return m_preferredVoiceID; }
    std::optional<float> preferredPlaybackRate() const { return m_preferredPlaybackRate; }
    const QMap<QString, QString>& readingLanguageOverrides() const { return m_readingLanguageOverrides; }
    qint64 optionalPackRevision() const { return m_languagePacks.revision(); }
    const std::optional<QString>& maintainingOptionalPackID() const { return m_languagePacks.maintainingPackID(); }
    AppAppearance appearance() const { return m_appearance; }
    LibrarySortOrder librarySortOrder() const { return m_librarySortOrder; }
    const QList<QUuid>& libraryManualOrder() const { return m_libraryManualOrder; }
    int readerFontPercent() const { return m_readerFontPercent; }
    bool readerFollowsSpokenLine() const { return m_readerFollowsSpokenLine; }

    void setDocuments(const QList<DocumentRecord*>& value);
    void setActiveDocument(DocumentRecord* value);
    void setIsImporting(bool value);
    void setImportProgress(const std::optional<DocumentImportProgress>& value);
    void setImportResults(const QList<DocumentImportResult>& value);
    void setMessage(const std::optional<QString>& value);
    void setShowsReader(bool value);
    void setShowsLibrarySettings(bool value);
    void setShowsLibraryImporter(bool value);
    void setReaderPresentation(const std::shared_ptr<const ReaderPresentation>& value);
    void setPreferredVoiceID(const QString& value);
    // The observable property only; setPreferredPlaybackRate(float) is the user's rate choice.
    void setPreferredPlaybackRateValue(std::optional<float> value);
    void setReadingLanguageOverrides(const QMap<QString, QString>& value);
    void setAppearance(AppAppearance value);
    void setLibrarySortOrder(LibrarySortOrder value);
    void setLibraryManualOrder(const QList<QUuid>& value);
    // Clamped into 70...160 after the assignment (assigned again, notifying, when that changes it).
    void setReaderFontPercent(int value);
    void setReaderFollowsSpokenLine(bool value);
    // The persisted properties above (appearance, sort order, manual order, text size, following
    // of the spoken line) write their preference on every assignment, equal value or not.

    // Records whether the reader on screen is dark.
    void setVisibleReaderIsDark(bool value);

    // Fixed services and settings.
    // The install controllers, the pack revision and the pack under removal.
    LanguagePacks& languagePacks() { return m_languagePacks; }
    const LanguagePacks& languagePacks() const { return m_languagePacks; }
    ContinuousPlayer& player() const { return *m_player; }
    ListeningAdvertising& advertising() { return m_advertising; }
    PresentationBuilderService& presentationBuilder() const { return *m_presentationBuilder; }
    DocumentAuthorMetadata& authorMetadata() const { return *m_authorMetadata; }
    const std::shared_ptr<PreferenceStore>& preferenceDefaults() const { return m_preferenceDefaults; }
    bool publishesBookMetadata() const { return m_publishesBookMetadata; }
    ModelContext& context() const { return *m_context; }
    DocumentImporterService& importer() const { return *m_importer; }
    HighlightStoreService& readerHighlights() const { return *m_readerHighlights; }
    const IncomingDocumentInbox& localImportInbox() const { return m_localImportInbox; }
    const std::optional<IncomingDocumentInbox>& sharedImportInbox() const { return m_sharedImportInbox; }
    const std::optional<QString>& sharedInboxFilenamePrefix() const { return m_sharedInboxFilenamePrefix; }
    const ImportStagingObserver& importStagingObserver() const { return m_importStagingObserver; }
    const StorefrontProvider& starterStorefrontProvider() const { return m_starterStorefrontProvider; }
    DocumentExtractor& extractor() const { return *m_extractors.document; }
    const std::shared_ptr<PlaybackStartupCue>& startCue() const { return m_startCue; }
    const TTSEngineRef& englishEngine() const { return m_englishEngine; }
    const QString& languagePacksFolder() const { return m_languagePacksFolder; }
    // The data folder, canonical.
    const QString& root() const { return m_root; }
    const ManagedStorage& storage() const { return m_storage; }
    StoreServices& services() const { return *m_services; }

    // Import bookkeeping: generation, staging, queue and suppressed entries (GUI thread).
    const ImportBookkeeping& imports() const { return m_imports; }
    ImportBookkeeping& imports() { return m_imports; }

    // Whether the reader on screen was last reported dark.
    bool visibleReaderIsDark() const { return m_reading.visibleReaderIsDark(); }

    // Loads every record into `documents`, most recently opened first; records opened at the
    // same moment keep the order of the fetch.
    Status<ModelStoreError> reloadDocuments();
    // Where a record's managed copy lies: "Documents" + lower-case id + ".epub" when the record's
    // file name ends in "epub" (any case), else ".pdf". Touches no file.
    ManagedDocument managedFileURL(const DocumentRecord& record) const;

    // Import
    //
    // Files reach the library through the inbox: importFiles stages picked files, the pending
    // scan lists what waits there, and both hand batches to a first-in, first-out queue that
    // runs one batch at a time in `operation`. Progress, per-file results and outcome texts are
    // published through importProgress, importResults and message. GUI thread only.

    // The store's one long-running task (an import batch, the starter-book delivery or the
    // opening of a book); not valid when none runs. Whichever task holds it clears it when it
    // ends and then calls runNextImportBatch.
    using StoreOperation = TaskHandle<Success, CancellationError>;
    const StoreOperation& operation() const { return m_operation; }

    // Queues the items not already queued (with the staging failures) as one batch; items of an
    // older generation are cancelled instead. Then runs the next batch.
    void enqueueImportBatch(const QList<ImportItem>& items, qint64 generation,
                            const QList<DocumentImportResult>& stagingErrors);
    // Starts the oldest batch of the current generation when no task holds `operation`; lowers
    // isImporting when nothing is left to do.
    void runNextImportBatch();
    // Marks the entry cancelled in its inbox (or suppresses it in memory) and reports it.
    void cancelQueuedImport(const ImportItem& item);

    // Up to 20 picked, dropped or opened files: staged off the GUI thread, then queued as one
    // batch. isImporting rises at once.
    void importFiles(const QList<QUrl>& urls);
    // Queues the entries waiting in the inbox and, while idle, reports the failed ones. False
    // when a staging task runs: the scan then runs once the last staging has ended.
    bool processPendingImports();
    // Makes every listed entry that is not queued pending again and scans.
    void retryPendingImports();
    // Deletes failed entries that are not queued and unfinished stagings (never while importing).
    void removeFailedCopies();
    // The inbox's entries, failed ones included; suppressed entries read as cancelled.
    Result<QList<IncomingDocumentInbox::Entry>, InboxAccessError> listImportEntries(
        const IncomingDocumentInbox& inbox) const;

    // The running author backfill; not valid when none runs.
    const StoreOperation& authorBackfill() const { return m_authorBackfill; }
    // Fills in, in the background and one book at a time, the author of each record that has
    // none, from its managed copy; writes only while the record still has no author. Nothing is
    // reported.
    void startAuthorBackfill();

    inline static const QString importCancelledText =
        QStringLiteral("Import cancelled while clearing reading data. Retry to add this retained copy.");
    // Reading position and player callbacks (app_store_position.cpp)
    //
    // Every player report writes the position into the active record; the model store is saved
    // from that path at most once per 2 s, measured on the player's monotonic clock so that a
    // wall clock set back cannot stop the saving. A failed save shows positionSaveFailureMessage
    // and the next report tries again.
    void recordPlaybackPosition(qint64 segmentIndex, double segmentOffset);
    // Has the player report its current position, then saves at once; false (with the message)
    // when the save failed. Every operation that pauses, stops, switches or closes a book calls it.
    bool saveLatestPosition();
    // The monotonic moment (player clock seconds) of the last successful position save; none
    // before the first, so the first report after start-up saves.
    const std::optional<double>& lastSave() const { return m_reading.lastSave(); }
    bool advertisingMayRequest() const;
    bool advertisingMayPresent() const;
    bool advertisingMayPresentCompletion(const QUuid& documentID) const;
    static QString positionSaveFailureMessage();

    // Engine choice (app_store_engine_choice.cpp)
    //
    // The engines that read a plan, from its resolved reading language and the usable packs.
    // Fails only with the cancellation of `token`.
    QCoro::Task<Result<SpeechEngineChoice, CancellationError>> chooseSpeechEngine(ReadingPlan plan,
                                                                                  CancellationToken token = {});
    // Removes an installed pack: refused with SpeechError::unavailable while anything runs, else
    // the pack is marked, a book read with it moves onto the system voice, its voice leaves the
    // shared sessions and the controller deletes it; the mark is cleared and the revision raised
    // however the deletion ends.
    QCoro::Task<Status<PackRemovalError>> removeOptionalPack(PackInstallControllerService* controller);

    // Opening and listening (app_store_opening.cpp, app_store_listening.cpp)
    //
    // Opens a library book for reading: shows it when already loaded, else runs the open task
    // (plan reuse or rebuild, presentation, engines, start position, player). Ignored while the
    // store is busy.
    void preparePlayback(DocumentRecord* document, bool autoplay = false, bool forceReload = false);
    // Whether a book loaded with the system voice should be opened again because a usable pack
    // for its language is now installed.
    bool shouldReloadForInstalledPack() const;
    // The listen request of the library: shows the book already playing, else pauses and saves
    // another playing book and opens this one with autoplay.
    void listen(DocumentRecord* document);
    void launchOpenDocument(DocumentRecord* document);
    // Play from the system's media controls while no book is loaded: opens the most recently
    // opened book with autoplay, as the media keys of a stopped player are expected to do.
    void openRecentForRemotePlay();
    // Play/pause of the loaded book; works during imports; never loads a book.
    void togglePlayback();
    void resumeActiveDocument(DocumentRecord* document);
    // Remembers whether the player was active, clears its resume-after-wake wish and pauses it.
    bool pauseForChange();
    // The active book's language choice: automatic without a book or a valid override.
    ReadingLanguageChoice readingLanguageChoice() const;
    // Stores the active book's override and reloads it with the new plan and engines.
    void setReadingLanguageChoice(ReadingLanguageChoice choice);
    // Only the built-in voice "bf_emma" is accepted.
    void setPreferredNeuralVoice(const QString& voiceID);
    // Snapped, stored, applied to the player when it differs, and saved; non-finite rates ignored.
    void setPreferredPlaybackRate(float rate);
    // The book identifier's key in readingLanguageOverrides.
    static QString overrideKey(const QUuid& documentID);
    // The override tag of a book (canonical), none for automatic.
    std::optional<QString> languageOverrideFor(const QUuid& documentID) const;
    static QString finalSaveFailureMessage();

    // Removing a book, resetting reading history, retrying neural speech (app_store_removal.cpp)
    //
    // Parks the managed copy and the plan cache under "PendingRemoval", deletes and saves the
    // record, then deletes the parked files and the highlights; a failed step rolls back what
    // it can and shows removalFailureMessage.
    void removeDocument(DocumentRecord* document);
    // Closes the book, checks every plan cache, resets every record and deletes the caches.
    void resetReadingHistory();
    // Whether the plan in the player would be read by a neural engine.
    bool activePlanHasNeuralEngine() const;
    // Reloads the open book so that the engine choice runs again.
    void retryNeuralSpeech();
    static QString removalFailureMessage();

    // Starter books (app_store_included_books.cpp)
    //
    // Copies the interface language's two starter books into the library in `operation`, like an
    // import batch: nothing while isImporting; with `skipDelivered`, books recorded as delivered
    // are left out. Takes the pinned earlier sample documents out of the library on the way.
    // "includedBooks.v3.installed" is set only after a run without any failure.
    void deliverIncludedBooks(bool skipDelivered);
    // Start-up: a delivery with skipping unless the preferences say one already completed.
    void deliverIncludedBooksIfNeeded();
    // The delivery task's body: every failure is handled inside.
    QCoro::Task<void> installIncludedBooks(bool skipDelivered, qint64 generation, CancellationToken token);
    static QString includedBooksStartFailureMessage();
    // The looked-up text shown when one book could not be added.
    static QString includedBookFailureMessage();

Q_SIGNALS:
    void documentsChanged();
    void activeDocumentChanged();
    void isImportingChanged();
    void importProgressChanged();
    void importResultsChanged();
    void messageChanged();
    void showsReaderChanged();
    void showsLibrarySettingsChanged();
    void showsLibraryImporterChanged();
    void readerPresentationChanged();
    void preferredVoiceIDChanged();
    void preferredPlaybackRateChanged();
    void readingLanguageOverridesChanged();
    void optionalPackRevisionChanged();
    void maintainingOptionalPackIDChanged();
    void appearanceChanged();
    void librarySortOrderChanged();
    void libraryManualOrderChanged();
    void readerFontPercentChanged();
    void readerFollowsSpokenLineChanged();

private:
    explicit AppStore(std::unique_ptr<StoreServices> services);
    Status<AppStoreOpenError> start(AppStoreOptions options);

    // Reads the preferences once at start-up, applies them and writes their clean forms back.
    void applyStoredPreferences();
    // Writes one preference; nothing without a preference store.
    void writePreference(const QString& key, const QVariant& value);
    void appearanceDidSet();
    void readerFontPercentDidSet();

    template<class T>
    void assign(T& field, const T& value, void (AppStore::*changed)());

    // Import (see the public Import block).
    struct ImportItemState;
    QCoro::Task<void> runImportBatch(ImportBatch batch, CancellationToken token);
    // Adds to a batch's results the failed entries still waiting in the inbox from earlier
    // imports (or found by a scan while the batch ran), each once: the panel and the message
    // list every file that needs attention, not only the batch's own.
    void appendWaitingFailures(QList<DocumentImportResult>& results) const;
    QCoro::Task<void> importItem(const ImportBatch& batch, qsizetype index, CancellationToken token,
                                 QList<DocumentImportResult>& results);
    QCoro::Task<Status<ImportStepError>> importItemSteps(const ImportBatch& batch, qsizetype index,
                                                         CancellationToken token, ImportItemState& state);
    QCoro::Task<void> stageFiles(QList<QUrl> urls, qint64 generation);
    // The managed copy of `id`, when one lies in "Documents" with exactly the given bytes (a
    // copy of the same source left by an import or delivery that stopped before its record).
    QCoro::Task<std::optional<ManagedDocument>> replaceableLeftoverCopy(QUuid id, QString extension, QString sha256,
                                                                        qint64 byteCount);
    // The services the import steps run with.
    ImportStepServices importStepServices();
    // Reading position and player callbacks.
    void installPlayerCallbacks();
    void installAdvertisingPredicates();
    double monotonicNow() const;
    bool saveContextForPosition();

    // Closing the active book: the reader, the presentation and the player's plan.
    void closeActiveDocument();

    // Opening.
    struct OpenRequest;
    static QCoro::Task<Result<Success, CancellationError>> loadDocumentForPlayback(QPointer<AppStore> store,
                                                                                   OpenRequest request,
                                                                                   CancellationToken token);
    QCoro::Task<Result<Success, CancellationError>> finishOpeningDocument(DocumentRecord* record, ReadingPlan plan,
                                                                          ReaderPresentation presentation,
                                                                          CancellationToken token);
    // Clears `operation` when it is still the open task of `token`, then lets the import queue go on.
    void endOpenOperation(const CancellationToken& token);
    // The services preparing a book for reading runs with.
    BookOpeningServices bookOpeningServices();
    // Declared before the services, and so destroyed after them, as the store's own bookkeeping
    // and task handles always were.
    ImportBookkeeping m_imports;
    StoreOperation m_operation;
    StoreOperation m_authorBackfill;
    // The open task, the reading worker and the position and artwork bookkeeping.
    BookReading m_reading;

    // Declared first: the services outlive everything they made.
    std::unique_ptr<StoreServices> m_services;

    QList<DocumentRecord*> m_documents;
    DocumentRecord* m_activeDocument = nullptr;
    bool m_isImporting = false;
    std::optional<DocumentImportProgress> m_importProgress;
    QList<DocumentImportResult> m_importResults;
    std::optional<QString> m_message;
    bool m_showsReader = false;
    bool m_showsLibrarySettings = false;
    bool m_showsLibraryImporter = false;
    std::shared_ptr<const ReaderPresentation> m_readerPresentation;
    QString m_preferredVoiceID;
    std::optional<float> m_preferredPlaybackRate;
    QMap<QString, QString> m_readingLanguageOverrides;
    LanguagePacks m_languagePacks;
    AppAppearance m_appearance = AppAppearance::system;
    LibrarySortOrder m_librarySortOrder = LibrarySortOrder::recent;
    QList<QUuid> m_libraryManualOrder;
    int m_readerFontPercent = 90;
    bool m_readerFollowsSpokenLine = true;

    ListeningAdvertising m_advertising;
    std::unique_ptr<PresentationBuilderService> m_presentationBuilder;
    std::unique_ptr<DocumentAuthorMetadata> m_authorMetadata;
    std::shared_ptr<PreferenceStore> m_preferenceDefaults;
    bool m_publishesBookMetadata = false;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<DocumentImporterService> m_importer;
    std::unique_ptr<HighlightStoreService> m_readerHighlights;
    IncomingDocumentInbox m_localImportInbox;
    std::optional<IncomingDocumentInbox> m_sharedImportInbox;
    std::optional<QString> m_sharedInboxFilenamePrefix;
    ImportStagingObserver m_importStagingObserver;
    StorefrontProvider m_starterStorefrontProvider;
    StoreExtractors m_extractors;
    std::shared_ptr<PlaybackStartupCue> m_startCue;
    TTSEngineRef m_englishEngine;
    TTSEngineRef m_fallbackEngine;
    std::unique_ptr<ContinuousPlayer> m_player;
    QString m_languagePacksFolder;
    QString m_root;
    ManagedStorage m_storage{QString()};

    // Now-playing artwork (app_store_artwork.cpp): the one cover load in flight.
    NowPlayingArtworkRequests m_nowPlayingArtwork;
};

} // namespace lumavoce
