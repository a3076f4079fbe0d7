#pragma once

// ONNXMandarinEngine ("kokoro.onnx.cpu.mandarin"): reads Mandarin with the Kokoro voice
// "zm_yunxi" of the installed Mandarin pack. Preparation reads the pack's two pinned files,
// builds the book front end and installs the voice on the shared Kokoro session; synthesis reads
// the passage into phonemes, cuts them into chunks of at most 510, encodes and runs each chunk
// in turn and joins the audio into one 24 kHz result.
//
// Threads and ownership: as for every TTSEngine (GUI thread; the caller keeps the engine while
// its prepare or synthesize runs). The tasks hold copies of what they use, never the engine.
// Overlapping requests follow EngineRequests; a cancel during preparation leaves the engine
// unprepared.

#include "speech/engine/engine_requests.h"
#include "speech/engine/tts_engine.h"
#include "speech/kokoro/kokoro_tokens.h"
#include "speech/mandarin/mandarin_frontend.h"
#include "speech/mandarin/mandarin_installed_assets.h"
#include "speech/kokoro/kokoro_pack_runtime.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace lumavoce {

class ONNXMandarinEngine final : public TTSEngine {
public:
    struct Prepared {
        std::shared_ptr<const MandarinBookFrontend> frontend;
        KokoroVocabulary vocabulary;
    };

    ONNXMandarinEngine(QUrl installedAssetsURL, KokoroPackRuntime runtime,
                       std::shared_ptr<const MandarinFrontendLoader> loader,
                       MandarinResourcePins pins = MandarinResourcePins::shipped());
    ~ONNXMandarinEngine() override;

    QString identifier() const override;
    QString displayName() const override;
    QList<TTSVoice> availableVoices() const override;
    std::optional<QString> defaultVoiceID() const override;
    TTSEngineCapabilities capabilities() const override;

    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    SpeechFailureReason failureReason(const EngineError& error) const override;

    bool isPrepared() const { return m_prepared.has_value(); }

    // Appends one chunk's audio to the passage: 24000 Hz, at least one finite sample, and no more
    // than 2880000 samples in all (audioLimitExceeded); the passage is unchanged on failure.
    static Status<EngineError> appendChunkAudio(const QList<float>& chunk, double sampleRate, QList<float>& passage,
                                                const CancellationToken& token);

private:
    QUrl m_installedAssetsURL;
    KokoroPackRuntime m_runtime;
    std::shared_ptr<const MandarinFrontendLoader> m_loader;
    MandarinResourcePins m_pins;
    std::optional<Prepared> m_prepared;
    EngineRequests<Prepared> m_requests;
};

} // namespace lumavoce
