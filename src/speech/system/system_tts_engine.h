#pragma once

// The system-voice engine: speaks any language that has a system voice, through the system
// speech synthesiser (espeak-ng here). It is the fallback voice of every book. One engine serves
// one reading language; it renders a passage into PCM, collects it and returns one mono chunk at
// the synthesiser's own rate.
//
// Threads: created, used and destroyed on the GUI thread (which runs a Qt event loop). The
// synthesiser delivers buffers on its own thread; they go into the request's PCMCollector and the
// finished result is posted back to the GUI thread. Overlapping requests follow EngineRequests;
// the watchdog also ends a request, and a request's late buffers are ignored once it has ended.
// Ownership: the engine owns its synthesiser handle; callbacks hold only weak references to the
// engine's state, so releasing the engine while a request runs skips their work.

#include "platform/synth/system_speech_synthesizer.h"
#include "speech/engine/engine_requests.h"
#include "speech/engine/tts_engine.h"
#include "speech/system/system_voice_language_check.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lumavoce {

struct SystemTTSEngineOptions {
    // How long a request may wait for the synthesiser's end marker.
    std::chrono::milliseconds watchdogTimeout = std::chrono::seconds(30);
    // Which voices really read which languages.
    std::shared_ptr<SystemVoiceLanguageCheck> languageCheck = SystemVoiceLanguageCheck::shared();
};

class SystemTTSEngine final : public TTSEngine {
public:
    // Longest passage, in UTF-16 code units.
    static constexpr qsizetype maximumTextLength = 4000;
    static constexpr float minimumRate = 0.5f;
    static constexpr float maximumRate = 2.0f;

    using Options = SystemTTSEngineOptions;

    // `language` is a reading language identifier; normalised (and refused when unusable) by
    // the system-voice selection.
    explicit SystemTTSEngine(const std::optional<QString>& language);
    SystemTTSEngine(const std::optional<QString>& language, std::shared_ptr<SystemSpeechSynthesizer> synthesizer,
                    Options options = {});
    ~SystemTTSEngine() override;

    // The normalised reading language, absent when it did not normalise.
    const std::optional<QString>& language() const;

    // "apple.system" for en-US, else "apple.system." and the language or "unavailable".
    QString identifier() const override;
    QString displayName() const override;
    // Loaded on first need and kept until the next prepare. Only voices that read the language
    // (system_voice_language_check.h); until that is known, which preparing makes sure of, every
    // declared voice.
    QList<TTSVoice> availableVoices() const override;
    std::optional<QString> defaultVoiceID() const override;
    TTSEngineCapabilities capabilities() const override;
    // Reloads the voices once it is known which read the language; fails with
    // SpeechError::noVoice when none does.
    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    // The default classification.
    SpeechFailureReason failureReason(const EngineError& error) const override;

    struct State;

private:
    static QCoro::Task<Result<TTSAudioChunk, EngineError>> run(std::shared_ptr<State> state, TTSRequest request,
                                                               CancellationToken token);

    std::shared_ptr<State> m_state;
    EngineRequests<Success> m_requests;
};

} // namespace lumavoce
