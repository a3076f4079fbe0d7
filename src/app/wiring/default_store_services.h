#pragma once

// The real services of the library store, as the application wires them.

#include "library/store/standard/standard_store_services.h"

#include <memory>

namespace lumavoce {

// The application's factory: over the standard services, the user's preferences (their QSettings
// file, see settings_preference_store.h), the data folder, the optional-language definitions with
// their install controllers and engines, the start cue and the player on the sound card. English
// books are read by a new built-in neural engine each time (makeNeuralEnglishEngine), with the
// system voice as its fallback.
//
// The data folder is $XDG_DATA_HOME/LumavoceDesktop, or the folder LUMAVOCE_DATA_DIR names.
class DefaultStoreServices : public StandardStoreServices {
public:
    std::shared_ptr<PreferenceStore> standardPreferences() override;
    Result<QString, StoreServiceError> defaultDataFolder() override;
    Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> optionalLanguageDefinitions() override;
    // Pack install controllers: each pack's real controller over the pack store of its own folder
    // inside `packsFolder`, installing from the pack's folder among packResourcesFolder()
    // (default_store_services_pack_install.cpp). An invalid definition fails.
    Result<std::unique_ptr<PackInstallControllerService>, StoreServiceError> packInstallController(
        const OptionalLanguagePackDefinition& definition, const QString& packsFolder) override;
    TTSEngineRef englishEngine() override;
    // The model file in the application's "NeuralReaderAssets" folder (its pins are checked when
    // the engine prepares).
    bool englishVoiceInstalled() override;
    std::shared_ptr<PlaybackStartupCue> startCue() override;
    std::unique_ptr<ContinuousPlayer> player(TTSEngineRef engine, TTSEngineRef fallback,
                                             std::shared_ptr<PlaybackStartupCue> cue) override;
    // Pack engines: the pronunciation layer's front ends over the process-wide sessions
    // (default_store_services_pack_engine.cpp).
    Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                 const QString& modelsFolder) override;
    QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) override;

protected:
    // Where the packs' source folders ("Optional-<id>") lie: the application's resources.
    virtual QString packResourcesFolder() const;
};

} // namespace lumavoce
