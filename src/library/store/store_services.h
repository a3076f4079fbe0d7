#pragma once

// Everything the library store gets from outside itself, through one factory. The store builds no
// outside service on its own: each comes from here, so that tests hand in recording fakes and
// each service joins the default factory as it arrives.
//
// Some services (pack install controllers, pack engines, author backfill and starter books) are
// reached through the small interfaces below, so that tests can stand recording ones in.
//
// Threads: the store calls the factory on the GUI thread, during its construction and after.

#include "documents/epub/model/epub_configuration.h"
#include "documents/pdf/pdf_extractor.h"
#include "documents/managed_document.h"
#include "library/catalog/included_book_catalog.h"
#include "library/maintenance/start_up_repair.h"
#include "foundation/cancellation.h"
#include "foundation/file_operations.h"
#include "foundation/result.h"
#include "library/preferences/preference_store.h"
#include "library/store/imports/import_services.h"
#include "library/store/packs/pack_services.h"
#include "library/store/reading/reading_services.h"
#include "planning/model/reading_plan.h"
#include "reader/highlights/reader_highlight_error.h"
#include "reader/presentation/reader_presentation.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/tts_engine.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class ContinuousPlayer;
class PlaybackStartupCue;
class DocumentAuthorMetadata;
class DocumentExtractor;
class DocumentImporter;
class EPUBExtractorWorker;
class ImportSteps;

// A service that could not be made or could not do its start-up work.
struct StoreServiceError {
    QString detail;
    bool operator==(const StoreServiceError&) const = default;
};

// The store's start-up repairs (steps 32 to 36), over the library it hands in; the standard ones
// run library/maintenance's repairs (start_up_repair.h).
class StartUpRepairs {
public:
    virtual ~StartUpRepairs() = default;
    // Finishes the removals a stopped process left parked; a parked book that still has its
    // record, readable or not, is put back.
    virtual Status<StoreServiceError> finishPendingRemovals(const ModelContext& context,
                                                            const LibraryAtStartUp& library);
    // Sets unreadable rows aside, records lost books again in `context` (saved), secures the files
    // of interrupted imports and removes leftovers.
    virtual StartUpRecovery recoverInterruptedImports(ModelContext& context, const LibraryAtStartUp& library);
    // Whether the store, on its default data folder, now fills in missing authors and delivers
    // the starter books.
    virtual bool startsAuthorBackfill() { return true; }
    virtual bool startsIncludedBookDelivery() { return true; }
};

class StoreServices : public PackServices, public ImportServices, public ReadingServices {
public:
    virtual ~StoreServices() = default;

    // Told before each start-up step (1 to 36) runs.
    virtual void willRunStep(int step) { (void)step; }

    virtual std::unique_ptr<PresentationBuilderService> presentationBuilder(
        const PresentationBuilderConfiguration& configuration) = 0;
    virtual std::unique_ptr<DocumentAuthorMetadata> authorMetadata() = 0;
    virtual StoreExtractors extractors(const PDFExtractor::Configuration& pdf,
                                       const EPUBExtractorConfiguration& epub) = 0;
    // The desktop's own preference store, used when the store runs on its default data folder.
    virtual std::shared_ptr<PreferenceStore> standardPreferences() = 0;
    // The default data folder (created parents included, not the folder itself).
    virtual Result<QString, StoreServiceError> defaultDataFolder() = 0;
    virtual std::unique_ptr<DocumentImporterService> documentImporter(const QString& documentsFolder,
                                                                      qint64 fileSizeLimit) = 0;
    virtual std::unique_ptr<HighlightStoreService> highlightStore(const QString& folder) = 0;
    // Used when the store runs on its default data folder and was given no provider.
    virtual StorefrontProvider defaultStorefrontProvider() = 0;
    virtual Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> optionalLanguageDefinitions() = 0;
    virtual Result<std::unique_ptr<PackInstallControllerService>, StoreServiceError> packInstallController(
        const OptionalLanguagePackDefinition& definition, const QString& packsFolder) = 0;
    // The English engine, its voice check and the system voices: see ReadingServices.
    // The chime played before reading starts; none plays no chime.
    virtual std::shared_ptr<PlaybackStartupCue> startCue() = 0;
    // The store's one player, made with the engines and cue above.
    virtual std::unique_ptr<ContinuousPlayer> player(TTSEngineRef engine, TTSEngineRef fallback,
                                                     std::shared_ptr<PlaybackStartupCue> cue) = 0;
    // The start-up repairs; the standard ones unless a test records them.
    virtual StartUpRepairs& startUpRepairs();
    // The steps of one import and the starter books' source: see ImportServices.

    // The wall clock that stamps `lastOpened`: see ReadingServices.
    // The pack engine and the dropping of a removed pack's voice: see PackServices.

    // The calls through which removing a book and resetting the reading history change files.
    virtual const FileOperations& fileOperations() { return FileOperations::system(); }
};

} // namespace lumavoce
