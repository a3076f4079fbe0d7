#pragma once

// The one observable application state. Every view reads and changes the library through the
// store, and the store owns every long-running service: the library model context, the
// extractors and the player, and its three parts, which own their state and their work: the
// language packs, the imports and the reading of the open book (outside services come from the
// StoreServices factory it is opened with). The parts' observable properties are the store's
// too: it forwards their values and relays their signals.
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
#include "library/store/imports/library_imports.h"
#include "library/store/listening_advertising.h"
#include "library/store/packs/language_packs.h"
#include "library/store/reading/book_reading.h"
#include "library/store/reading/reading_host.h"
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

class AppStore final : public QObject, private ImportsHost, private ReadingHost {
    Q_OBJECT

public:
    static Result<std::unique_ptr<AppStore>, AppStoreOpenError> open(std::unique_ptr<StoreServices> services,
                                                                     AppStoreOptions options = {});
    ~AppStore() override;

    // Observable properties.
    const QList<DocumentRecord*>& documents() const override { return m_documents; }
    DocumentRecord* activeDocument() const { return m_reading->activeDocument(); }
    bool isImporting() const override { return m_isImporting; }
    const std::optional<DocumentImportProgress>& importProgress() const { return m_imports->progress(); }
    const QList<DocumentImportResult>& importResults() const { return m_imports->results(); }
    const std::optional<QString>& message() const override { return m_message; }
    bool showsReader() const { return m_showsReader; }
    bool showsLibrarySettings() const { return m_showsLibrarySettings; }
    bool showsLibraryImporter() const { return m_showsLibraryImporter; }
    const std::shared_ptr<const ReaderPresentation>& readerPresentation() const
    {
        return m_reading->readerPresentation();
    }
    const QString& preferredVoiceID() const { return m_reading->preferredVoiceID(); }
    std::optional<float> preferredPlaybackRate() const { return m_reading->preferredPlaybackRate(); }
    const QMap<QString, QString>& readingLanguageOverrides() const { return m_reading->readingLanguageOverrides(); }
    qint64 optionalPackRevision() const { return m_languagePacks.revision(); }
    const std::optional<QString>& maintainingOptionalPackID() const { return m_languagePacks.maintainingPackID(); }
    AppAppearance appearance() const override { return m_appearance; }
    LibrarySortOrder librarySortOrder() const { return m_librarySortOrder; }
    const QList<QUuid>& libraryManualOrder() const { return m_libraryManualOrder; }
    int readerFontPercent() const { return m_readerFontPercent; }
    bool readerFollowsSpokenLine() const { return m_readerFollowsSpokenLine; }

    // The open book, its presentation and the listening choices are set through reading().
    void setDocuments(const QList<DocumentRecord*>& value);
    void setIsImporting(bool value) override;
    void setMessage(const std::optional<QString>& value) override;
    void setShowsReader(bool value) override;
    void setShowsLibrarySettings(bool value);
    void setShowsLibraryImporter(bool value);
    void setAppearance(AppAppearance value);
    void setLibrarySortOrder(LibrarySortOrder value);
    void setLibraryManualOrder(const QList<QUuid>& value);
    // Clamped into 70...160 after the assignment (assigned again, notifying, when that changes it).
    void setReaderFontPercent(int value);
    void setReaderFollowsSpokenLine(bool value);
    // The persisted properties above (appearance, sort order, manual order, text size, following
    // of the spoken line) write their preference on every assignment, equal value or not.

    // Fixed services and settings.
    // The install controllers, the pack revision and the pack under removal.
    LanguagePacks& languagePacks() { return m_languagePacks; }
    const LanguagePacks& languagePacks() const { return m_languagePacks; }
    ContinuousPlayer& player() const { return *m_player; }
    ListeningAdvertising& advertising() { return m_advertising; }
    const std::shared_ptr<PreferenceStore>& preferenceDefaults() const { return m_preferenceDefaults; }
    ModelContext& context() const { return *m_context; }
    const std::shared_ptr<PlaybackStartupCue>& startCue() const { return m_startCue; }
    // The data folder, canonical.
    const QString& root() const { return m_root; }
    const ManagedStorage& storage() const { return m_storage; }
    StoreServices& services() const { return *m_services; }

    // Entry, queue, starter books and author backfill, with their bookkeeping (GUI thread).
    const LibraryImports& imports() const { return *m_imports; }
    LibraryImports& imports() { return *m_imports; }

    // Opening, engine choice, listening, position saving and the now-playing artwork of the open
    // book (GUI thread).
    const BookReading& reading() const { return *m_reading; }
    BookReading& reading() { return *m_reading; }

    // Loads every record into `documents`, most recently opened first; records opened at the
    // same moment keep the order of the fetch.
    Status<ModelStoreError> reloadDocuments() override;
    // Where a record's managed copy lies: "Documents" + lower-case id + ".epub" when the record's
    // file name ends in "epub" (any case), else ".pdf". Touches no file.
    ManagedDocument managedFileURL(const DocumentRecord& record) const override;

    // The store's one long-running task (an import batch, the starter-book delivery or the
    // opening of a book); not valid when none runs. Whichever task holds it clears it when it
    // ends and then lets the import queue go on.
    using StoreOperation = TaskHandle<Success, CancellationError>;
    const StoreOperation& operation() const { return m_operation; }

    // Removes an installed pack: refused with SpeechError::unavailable while anything runs, else
    // the pack is marked, a book read with it moves onto the system voice, its voice leaves the
    // shared sessions and the controller deletes it; the mark is cleared and the revision raised
    // however the deletion ends.
    QCoro::Task<Status<PackRemovalError>> removeOptionalPack(PackInstallControllerService* controller);

    // Removing a book and resetting reading history (app_store_removal.cpp)
    //
    // Parks the managed copy and the plan cache under "PendingRemoval", deletes and saves the
    // record, then deletes the parked files and the highlights; a failed step rolls back what
    // it can and shows removalFailureMessage.
    void removeDocument(DocumentRecord* document) override;
    // Closes the book, checks every plan cache, resets every record and deletes the caches.
    void resetReadingHistory();
    static QString removalFailureMessage();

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

    template<class T>
    void assign(T& field, const T& value, void (AppStore::*changed)());

    // The listening promotion hooks answer from what the store shows and plays; they hold the
    // store weakly.
    void installAdvertisingPredicates();

    StoreOperation& runningOperation() override { return m_operation; }
    void runNextImportBatch() override { m_imports->runNextBatch(); }

    // Declared before the services, and so destroyed after them, as the store's own task handle
    // always was.
    StoreOperation m_operation;

    // Declared first: the services outlive everything they made.
    std::unique_ptr<StoreServices> m_services;

    QList<DocumentRecord*> m_documents;
    bool m_isImporting = false;
    std::optional<QString> m_message;
    bool m_showsReader = false;
    bool m_showsLibrarySettings = false;
    bool m_showsLibraryImporter = false;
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
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<HighlightStoreService> m_readerHighlights;
    StoreExtractors m_extractors;
    // Made at step 19 from what steps 15 to 19 made; declared after the services, the library
    // context and the extractors it uses, so destroyed before them.
    std::unique_ptr<LibraryImports> m_imports;
    std::shared_ptr<PlaybackStartupCue> m_startCue;
    std::unique_ptr<ContinuousPlayer> m_player;
    // Made at step 26 right after the player; declared after everything it refers to, so
    // destroyed first (the player's callbacks hold it weakly).
    std::unique_ptr<BookReading> m_reading;
    QString m_root;
    ManagedStorage m_storage{QString()};
};

} // namespace lumavoce
