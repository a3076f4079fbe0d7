#pragma once

// QtAudioOutput: the AudioOutputEngine on Qt Multimedia. A QAudioSink pulls from a TimelineMixer
// on a thread of its own, so a busy GUI thread cannot starve the device; a check every 10 ms on
// that thread turns what the device played into the frame heard and runs each buffer's callback
// once its last frame was heard. Each start() opens the default output of that moment.

#include "platform/audio/audio_output_engine.h"
#include "platform/audio/timeline_mixer.h"

#include <QByteArray>
#include <QThread>

#include <memory>

class QMediaDevices;

namespace lumavoce {

class AudioStreamWorker;

class QtAudioOutput final : public AudioOutputEngine {
    Q_OBJECT

public:
    // The sink's buffer, in milliseconds of audio: at 80 ms the heard frame was never early and
    // within 20 ms of the sound on a null sink (bench/audio_output).
    static constexpr int defaultBufferMilliseconds = 80;

    explicit QtAudioOutput(int bufferMilliseconds = defaultBufferMilliseconds, QObject* parent = nullptr);
    ~QtAudioOutput() override;

    Status<AudioOutputError> start() override;
    bool isRunning() const override { return m_running; }
    void pauseEngine() override;
    void play() override;
    bool isPlaying() const override;
    void stop() override;
    std::optional<qint64> playedFrame() const override;
    Status<AudioOutputError> schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack) override;

    // For measurements: the device's sample rate and whether the stream has begun to move.
    int deviceSampleRate() const;
    bool streamMoving() const;

private:
    void closeStream();
    void watchDefaultOutput();

    std::shared_ptr<TimelineMixer> m_mixer;
    QThread m_thread;
    AudioStreamWorker* m_worker = nullptr;
    QMediaDevices* m_devices = nullptr;
    QByteArray m_defaultId;
    bool m_running = false;
};

} // namespace lumavoce
