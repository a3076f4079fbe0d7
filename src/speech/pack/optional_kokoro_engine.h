#pragma once

// OptionalKokoroEngine: the speech engine of an installed language pack whose voice is a Kokoro
// voice (Spanish, French, Italian, Brazilian Portuguese, Hindi, Japanese). The pack's front end
// turns a passage into phoneme chunks; each chunk is encoded with the built-in voice's token
// vocabulary and run on the shared Kokoro session with the pack's style table, which preparation
// verifies and installs there. The chunks' audio is joined end to end.
//
// Threads and ownership: as for every TTSEngine (GUI thread; the caller keeps the engine while
// its prepare or synthesize runs). The tasks hold copies of what they use, never the engine.
// Overlapping requests follow EngineRequests; a cancelled preparation does not mark the engine
// prepared.

#include "speech/engine/engine_requests.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/kokoro/kokoro_tokens.h"
#include "speech/kokoro/kokoro_pack_runtime.h"
#include "speech/optional/selected_pack_engine.h"

#include <memory>
#include <optional>

namespace lumavoce {

class OptionalKokoroEngine final : public SelectedPackEngine {
public:
    // Refuses (invalidSelection) a pack that is not Kokoro or differs from its catalogue entry.
    static Result<std::shared_ptr<OptionalKokoroEngine>, OptionalSpeechError> create(
        const SelectedLanguagePack& selection, const QUrl& modelsURL, OptionalLanguagePhonemizerRef frontend,
        KokoroPackRuntime runtime);

    ~OptionalKokoroEngine() override;

    QString identifier() const override;
    QString displayName() const override;

    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    SpeechFailureReason failureReason(const EngineError& error) const override;

    bool isPrepared() const { return m_vocabulary.has_value(); }

private:
    OptionalKokoroEngine(SelectedLanguagePack selection, QUrl modelsURL, OptionalLanguagePhonemizerRef frontend,
                         KokoroPackRuntime runtime);

    KokoroPackRuntime m_runtime;
    std::optional<KokoroVocabulary> m_vocabulary;
    EngineRequests<KokoroVocabulary> m_requests;
};

} // namespace lumavoce
