#pragma once

// ONNXKokoroEngine: the built-in English neural voice ("kokoro.onnx.cpu.english"). It turns a
// passage into phonemes with the shared English front end, the phonemes into chunks of token ids,
// each chunk into audio on the shared Kokoro session, and returns one 24 kHz waveform. A passage
// that opens with a speaker label is spoken as two parts joined by a pause of at least 0.2 s.
//
// Threads: GUI thread only, like every TTSEngine. Heavy work runs on the front end's and the
// session's serial workers. Overlapping requests follow EngineRequests.
// Lifetime: the synthesis task holds copies of what it uses (text, vocabulary, front end,
// session), never the engine; the caller keeps the engine alive while it awaits an operation.

#include "speech/engine/engine_requests.h"
#include "speech/engine/tts_engine.h"
#include "speech/english/english_phonemizer.h"
#include "speech/kokoro/kokoro_tokens.h"
#include "speech/inference/onnx_kokoro_session.h"

#include <memory>
#include <optional>

namespace lumavoce {

class ONNXKokoroEngine final : public TTSEngine {
public:
    // `assetsFolder` holds "tokenizer.json", read only when its SHA-256 text is `tokenizerSha256`.
    ONNXKokoroEngine(ONNXKokoroSession& runtime, std::shared_ptr<EnglishPhonemizer> phonemizer, QString assetsFolder,
                     QString tokenizerSha256);
    // The engine of the application: the shared session and the shipped tokenizer pin.
    static std::shared_ptr<ONNXKokoroEngine> create(std::shared_ptr<EnglishPhonemizer> phonemizer);
    ~ONNXKokoroEngine() override;

    QString identifier() const override;
    QString displayName() const override;
    QList<TTSVoice> availableVoices() const override;
    std::optional<QString> defaultVoiceID() const override;
    TTSEngineCapabilities capabilities() const override;
    QCoro::Task<Status<EngineError>> prepare() override;
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(TTSRequest request) override;
    void cancel() override;
    SpeechFailureReason failureReason(const EngineError& error) const override;

    // The Kokoro family's classification (kokoroFailureReason).
    static SpeechFailureReason classify(const EngineError& error);

private:
    ONNXKokoroSession& m_runtime;
    std::shared_ptr<EnglishPhonemizer> m_phonemizer;
    QString m_assetsFolder;
    QString m_tokenizerSha256;
    std::optional<KokoroVocabulary> m_vocabulary;
    EngineRequests<KokoroVocabulary> m_requests;
};

} // namespace lumavoce
