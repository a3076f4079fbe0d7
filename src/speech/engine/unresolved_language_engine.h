#pragma once

// The placeholder engine that stands in while a book's reading language is undecided. Every
// preparation and synthesis fails, and every failure asks the user to choose the language.

#include "speech/engine/tts_engine.h"

namespace lumavoce {

class UnresolvedLanguageEngine final : public TTSEngine {
public:
    QString identifier() const override;
    QString displayName() const override;
    QList<TTSVoice> availableVoices() const override;
    std::optional<QString> defaultVoiceID() const override;
    TTSEngineCapabilities capabilities() const override;
    // Fails with SpeechError::unavailable.
    QCoro::Task<Status<EngineError>> prepare() override;
    // Fails with SpeechError::unavailable, whatever the request holds.
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    // languageSelectionRequired for every error.
    SpeechFailureReason failureReason(const EngineError& error) const override;
};

} // namespace lumavoce
