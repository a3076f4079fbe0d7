#pragma once

// The one espeak-ng instance of the process. espeak-ng keeps global state and is not
// re-entrant, so every call into it goes through this service under one lock: initialisation
// (synchronous output mode, on first use), the voice list, and rendering. Utterances are
// rendered one at a time, in submission order, on the service's own thread; a caller stops its
// utterances through their stop handles.
//
// Other users of espeak-ng (such as a phonemizer) must call it through withLockedEngine so that
// they never run beside a rendering.

#include "platform/synth/system_speech_synthesizer.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumavoce {

// Shared between a synthesiser (which stops it) and the service thread (which renders it).
class EspeakUtteranceHandle {
public:
    explicit EspeakUtteranceHandle(SynthesisBufferCallback callback)
        : m_callback(std::move(callback))
    {
    }

    // Once it returns, the callback is not running and will never run again.
    void stop();
    bool isStopped() const;
    // Calls the callback unless stopped; false when stopped.
    bool deliver(const SynthesizedAudioBuffer& buffer);

private:
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    SynthesisBufferCallback m_callback;
};

class EspeakService {
public:
    // Created on first use; lives until the process exits.
    static EspeakService& instance();

    ~EspeakService();
    EspeakService(const EspeakService&) = delete;
    EspeakService& operator=(const EspeakService&) = delete;

    // Empty when espeak-ng could not be initialised. Mbrola voices are left out: they need an
    // external program that may be missing. Read afresh, except while a rendering holds
    // espeak-ng for longer than a short wait: then the list read last is given, so that the GUI
    // thread never waits for a whole utterance.
    QList<SystemVoiceDescription> voices();
    // 0 when espeak-ng could not be initialised.
    int sampleRate();

    // Queues an utterance; its handle receives the buffers.
    void submit(const SynthesisUtterance& utterance, std::shared_ptr<EspeakUtteranceHandle> handle);

    // Runs `work` while no other call into espeak-ng runs; espeak-ng is initialised first
    // (`initialised` tells whether that succeeded).
    void withLockedEngine(const std::function<void(bool initialised)>& work);

    // The IPA phonemes espeak-ng gives for `text` in the voice of `language` (such as "en-gb"),
    // clauses joined by a space. Runs under the engine lock with the voice selected again for the
    // call, so it never runs beside a rendering; it sets no synthesis parameter, and U+0001 and
    // NUL are read as spaces, so no embedded command reaches espeak-ng. Empty when espeak-ng
    // could not be initialised or has no voice for the language.
    QString phonemize(const QString& text, const QString& language);

    // The language changes espeak-ng marks in its phoneme output for `text` read with the voice
    // `voiceIdentifier` (as the voice list names it): see SystemSpeechSynthesizer. Runs under the
    // engine lock, like phonemize.
    std::optional<QStringList> languageSwitches(const QString& voiceIdentifier, const QString& text);

    // espeak-ng's synthesis callback lands here, on the service thread during a rendering:
    // hands the samples to the current utterance. Returns false to abort the rendering.
    bool deliverSamples(const short* samples, int count);

private:
    EspeakService();

    struct Job {
        SynthesisUtterance utterance;
        std::shared_ptr<EspeakUtteranceHandle> handle;
    };

    bool initialiseLocked();
    void run();
    void render(const Job& job);

    std::timed_mutex m_engineMutex; // every espeak-ng call
    std::mutex m_voicesMutex;
    std::optional<QList<SystemVoiceDescription>> m_lastVoices;
    bool m_initialisationTried = false;
    int m_sampleRate = 0;
    // The language phonemize() selected last, while no other voice has been selected since.
    QByteArray m_phonemeLanguage;
    // The job being rendered; touched only on the service thread, under m_engineMutex.
    const Job* m_currentJob = nullptr;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_queue;
    // The utterance being rendered, so that shutting down can abort it.
    std::shared_ptr<EspeakUtteranceHandle> m_rendering;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lumavoce
