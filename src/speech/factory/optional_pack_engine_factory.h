#pragma once

// From a reading language to the optional pack that reads it, and from an installed pack's
// definition and models folder to its speech engine with the right pronunciation front end.
// Nothing is prepared or read here beyond checking the definition and the folder's location:
// the engine comes back unprepared. GUI thread; synchronous.

#include "foundation/result.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/tts_engine.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/mandarin/mandarin_frontend.h"
#include "speech/mandarin/mandarin_installed_assets.h"
#include "speech/optional/optional_language_pack_definition.h"
#include "speech/optional/optional_language_phonemizer.h"
#include "speech/kokoro/kokoro_pack_runtime.h"
#include "speech/piper/onnx_piper_session.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace lumavoce {

// The pronunciation front ends the factory hands to new engines; each call makes a new,
// unprepared front end, so two engines never share one.
class OptionalPackFrontends {
public:
    virtual ~OptionalPackFrontends() = default;
    // The lexical phonemizer over the pack's "Models/Pronunciation/" files for `locale`.
    virtual OptionalLanguagePhonemizerRef makeLexical(const QUrl& modelsFolder, const QString& locale) const = 0;
    // The Japanese front end over the pack's "Models/Japanese/" files; it reads Latin-script
    // pieces with the process-wide English phonemizer in its US dialect.
    virtual OptionalLanguagePhonemizerRef makeJapanese(const QUrl& modelsFolder) const = 0;
    // What builds the Mandarin book front end from its resource file.
    virtual std::shared_ptr<const MandarinFrontendLoader> mandarinLoader() const = 0;
};

// The shared sessions and pins the engines run on.
struct OptionalPackRuntimes {
    std::shared_ptr<ONNXPiperSession> piper;
    KokoroPackRuntime kokoro;
    MandarinResourcePins mandarin;
};

// The catalogue pack that reads `readingLanguageTag`, or none.
std::optional<SelectedLanguagePack> optionalPackDefinitionForLanguage(const QString& readingLanguageTag);

// The engine of an installed pack. Errors: the definition's invalidAsset, invalidSelection for a
// definition without a catalogue entry or an engine that refuses its pack, and the folder
// check's unsafeAsset, all as OptionalSpeechError inside EngineError.
Result<TTSEngineRef, EngineError> makeOptionalPackEngine(const OptionalLanguagePackDefinition& definition,
                                                         const QUrl& modelsFolder,
                                                         const OptionalPackFrontends& frontends,
                                                         const OptionalPackRuntimes& runtimes);

} // namespace lumavoce
