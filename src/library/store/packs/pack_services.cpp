#include "library/store/packs/pack_services.h"

#include "speech/engine/speech_error.h"

namespace lumavoce {

Result<TTSEngineRef, EngineError> PackServices::packEngine(const OptionalLanguagePackDefinition&, const QString&)
{
    // No pack engine can be built until the packs' front ends and runtimes are handed in.
    return fail(EngineError(SpeechError::unavailable));
}

} // namespace lumavoce
