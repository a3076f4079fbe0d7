#pragma once

// The audio thread's half of QtAudioOutput: opens and closes the QAudioSink and, every 10 ms,
// tops its buffer up from the mixer and turns what the device played into the frame heard.
// Private to platform_audio.
//
// The sink is fed in push mode: in pull mode Qt reads in large fixed pieces whatever the buffer
// size, which puts the timeline far ahead of what is heard.

#include "platform/audio/sample_conversion.h"
#include "platform/audio/stopped_sinks.h"
#include "platform/audio/timeline_mixer.h"

#include <QAudioDevice>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;
class QIODevice;
class QTimer;

namespace lumavoce {

// The sample layout of a device format; formats without a layout of their own read as float.
OutputLayout outputLayoutOf(const QAudioFormat& format);

class AudioStreamWorker final : public QObject {
    Q_OBJECT

public:
    AudioStreamWorker(std::shared_ptr<TimelineMixer> mixer, int bufferMilliseconds);
    ~AudioStreamWorker() override;

    // Both run on the worker's thread.
    bool open(const QAudioDevice& device);
    void close();

    int sampleRate() const { return m_sampleRate.load(); }
    bool moving() const { return m_moving.load(); }

Q_SIGNALS:
    // The sink stopped with an error under us.
    void failed();

private:
    void feedAndCheck();

    std::shared_ptr<TimelineMixer> m_mixer;
    int m_bufferMilliseconds;
    StoppedSinks m_stoppedSinks;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_input = nullptr;
    std::unique_ptr<SampleConverter> m_converter;
    std::vector<char> m_bytes;
    // Node-rate frames handed to the sink since it opened.
    qint64 m_written = 0;
    QTimer* m_timer = nullptr;
    OutputLayout m_layout;
    std::atomic<int> m_sampleRate{0};
    std::atomic<bool> m_moving{false};
    std::optional<qint64> m_firstPlayed;
    bool m_closing = false;
};

} // namespace lumavoce
