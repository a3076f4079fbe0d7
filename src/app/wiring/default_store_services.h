#pragma once

// The real services of the library store, as the application wires them.

#include "library/store/store_services.h"

#include <memory>

namespace lumavoce {

// The application's factory: the real extractors, author metadata, preferences (the user's
// QSettings file, see settings_preference_store.h), data folder, managed-copy importer,
// optional-language definitions with their install controllers and engines. English books are
// read by a new built-in neural engine each time (makeNeuralEnglishEngine), with the system voice
// as its fallback.
//
// The data folder is $XDG_DATA_HOME/LumavoceDesktop, or the folder LUMAVOCE_DATA_DIR names.
// There is no storefront on Linux: the default provider answers none.
class DefaultStoreServices : public StoreServices {
public:
    DefaultStoreServices();
    ~DefaultStoreServices() override;

    std::unique_ptr<PresentationBuilderService> presentationBuilder(const PresentationBuilderConfiguration&) override;
    std::unique_ptr<DocumentAuthorMetadata> authorMetadata() override;
    StoreExtractors extractors(const PDFExtractor::Configuration& pdf, const EPUBExtractorConfiguration& epub) override;
    std::shared_ptr<PreferenceStore> standardPreferences() override;
    Result<QString, StoreServiceError> defaultDataFolder() override;
    std::unique_ptr<DocumentImporterService> documentImporter(const QString&, qint64) override;
    std::unique_ptr<HighlightStoreService> highlightStore(const QString&) override;
    StorefrontProvider defaultStorefrontProvider() override;
    Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> optionalLanguageDefinitions() override;
    // Pack install controllers: each pack's real controller over the pack store of its own folder
    // inside `packsFolder`, installing from the pack's folder among packResourcesFolder()
    // (store_services_pack_install.cpp). An invalid definition fails.
    Result<std::unique_ptr<PackInstallControllerService>, StoreServiceError> packInstallController(
        const OptionalLanguagePackDefinition& definition, const QString& packsFolder) override;
    TTSEngineRef englishEngine() override;
    // The model file in the application's "NeuralReaderAssets" folder (its pins are checked when
    // the engine prepares).
    bool englishVoiceInstalled() override;
    std::shared_ptr<PlaybackStartupCue> startCue() override;
    TTSEngineRef systemEngine(const QString& languageTag) override;
    std::unique_ptr<ContinuousPlayer> player(TTSEngineRef engine, TTSEngineRef fallback,
                                             std::shared_ptr<PlaybackStartupCue> cue) override;
    // Pack engines: the pronunciation layer's front ends over the process-wide sessions
    // (store_services_pack_engine.cpp).
    Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                 const QString& modelsFolder) override;
    QCoro::Task<bool> systemVoiceReads(QString languageTag) override;
    QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) override;

protected:
    // Where the packs' source folders ("Optional-<id>") lie: the application's resources.
    virtual QString packResourcesFolder() const;

private:
    std::unique_ptr<EPUBExtractorWorker> m_authorEPUB;
};

} // namespace lumavoce
