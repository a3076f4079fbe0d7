/*
 * Builds a pack's speech engine by giving the factory the definition, the models folder as a file
 * URL, new pronunciation front ends and the runtimes. The Piper session is the shared one from
 * which dropPackVoice unloads voices. An error from the factory is returned unchanged.
 */
#include "app/wiring/default_store_services.h"

#include "pronunciation/languages/frontends/pronunciation_frontends.h"
#include "speech/factory/optional_pack_engine_factory.h"
#include "speech/kokoro/kokoro_pack_runtime.h"
#include "speech/mandarin/mandarin_installed_assets.h"
#include "speech/piper/onnx_piper_session.h"

namespace lumavoce {

Result<TTSEngineRef, EngineError> DefaultStoreServices::packEngine(const OptionalLanguagePackDefinition& definition,
                                                                   const QString& modelsFolder)
{
    const PronunciationFrontends frontends;
    const OptionalPackRuntimes runtimes{ONNXPiperSession::shared(), KokoroPackRuntime::shipped(),
                                        MandarinResourcePins::shipped()};
    return makeOptionalPackEngine(definition, QUrl::fromLocalFile(modelsFolder), frontends, runtimes);
}

} // namespace lumavoce
