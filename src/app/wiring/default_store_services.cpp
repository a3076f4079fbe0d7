/*
 * Gives the library store its preferences, data folder, voices, start cue and player, each looked
 * up or built when it is asked for. These functions keep nothing in the object: their results come
 * from the environment, the resources folder, factories and process-wide voice sessions. The
 * engines and the cue are passed back in when the player is made, so the caller decides which ones
 * it gets.
 */
#include "app/wiring/default_store_services.h"

#include "foundation/resources_folder.h"
#include "library/preferences/settings_preference_store.h"
#include "library/storage/managed_storage.h"
#include "platform/audio/qt_cue_player.h"
#include "playback/continuous_player.h"
#include "playback/startup_sound.h"
#include "pronunciation/english/service/neural_english_engine.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/inference/onnx_kokoro_session.h"
#include "speech/piper/onnx_piper_session.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumavoce {

std::shared_ptr<PreferenceStore> DefaultStoreServices::standardPreferences()
{
    return SettingsPreferenceStore::standard();
}

Result<QString, StoreServiceError> DefaultStoreServices::defaultDataFolder()
{
    const QString overridden = qEnvironmentVariable("LUMAVOCE_DATA_DIR");
    // An empty variable counts as unset. A relative override is resolved against the current
    // directory: "books/../data" started in /home/u gives /home/u/data. The folder itself is not
    // created on either path; only the parent of the default one is.
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return fail(StoreServiceError{QStringLiteral("no user data folder: ") + dataHome});
    return QDir::cleanPath(dataHome + u'/' + dataFolderName);
}

Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> DefaultStoreServices::optionalLanguageDefinitions()
{
    const QString resources = resourcesFolder();
    // Without a resources folder the result is an empty list and not an error, so the caller
    // simply sees no optional languages.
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
    // isFile() also answers true for a link to a file, so links have to be refused separately.
    return model.isFile() && !model.isSymLink();
}

std::shared_ptr<PlaybackStartupCue> DefaultStoreServices::startCue()
{
    return std::make_shared<StartupSound>(qtCuePlayerFactory());
}

std::unique_ptr<ContinuousPlayer> DefaultStoreServices::player(TTSEngineRef engine, TTSEngineRef fallback,
                                                               std::shared_ptr<PlaybackStartupCue> cue)
{
    return std::make_unique<ContinuousPlayer>(std::move(engine), std::move(fallback), std::move(cue),
                                              PlayerServices::system());
}

QCoro::Task<void> DefaultStoreServices::dropPackVoice(QString voiceID, bool piper)
{
    // `voiceID` is taken by value, so it stays alive in the coroutine while the Piper unload is
    // awaited; the Kokoro removal is a plain call.
    if (piper) {
        auto unloading = ONNXPiperSession::shared()->unloadVoice(voiceID);
        co_await std::move(unloading);
    } else {
        ONNXKokoroSession::shared().removeOptionalVoice(voiceID);
    }
}

} // namespace lumavoce
