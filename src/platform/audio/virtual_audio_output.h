#pragma once

// VirtualAudioOutput: an AudioOutputEngine driven by a VirtualClock, for tests. While the engine
// runs and the node plays, every clock step renders 24000 frames a second; a buffer is heard
// `renderLatencyFrames` after it is rendered, and its callback runs once its last frame was heard.
// Buffers play in the order scheduled, never overlapping: one whose start has passed, or that
// would overlap the one before, starts as soon as it can and plays whole. Callbacks of buffers
// dropped by stop() run too.
//
// Knobs: failing start or schedule, a device change, an engine stop, render latency and a log of
// calls ("start", "pauseEngine", "play", "stop", "schedule <frame> <count>").

#include "platform/audio/audio_output_engine.h"
#include "platform/clock/virtual_clock.h"

#include <QStringList>

#include <deque>

namespace lumavoce {

class VirtualAudioOutput final : public AudioOutputEngine {
    Q_OBJECT

public:
    explicit VirtualAudioOutput(VirtualClock& clock, QObject* parent = nullptr);
    ~VirtualAudioOutput() override;

    Status<AudioOutputError> start() override;
    bool isRunning() const override { return m_running; }
    void pauseEngine() override;
    void play() override;
    bool isPlaying() const override { return m_playing; }
    void stop() override;
    std::optional<qint64> playedFrame() const override;
    Status<AudioOutputError> schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack) override;

    // Knobs.
    void setFailsStart(bool fails) { m_failsStart = fails; }
    void setFailsSchedule(bool fails) { m_failsSchedule = fails; }
    void setRenderLatencyFrames(qint64 frames) { m_latency = frames; }
    // The default output changes; the engine stops with it unless told otherwise.
    void changeDefaultOutput(bool stopsEngine = true);
    // The engine stops under its owner and reports a configuration change.
    void stopEngineForConfigurationChange();

    // Observations.
    const QStringList& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    qint64 renderedFrame() const { return m_rendered; }
    qsizetype scheduledBufferCount() const { return qsizetype(m_buffers.size()); }
    // Every sample heard so far since the last stop(), silence included.
    const QList<float>& heardSamples() const { return m_heard; }

private:
    struct Buffer {
        qint64 start = 0;
        QList<float> samples;
        Callback onPlayedBack;
    };

    void step(double from, double to);
    void renderTo(qint64 frame);

    VirtualClock& m_clock;
    int m_listener = -1;
    bool m_running = false;
    bool m_playing = false;
    bool m_failsStart = false;
    bool m_failsSchedule = false;
    qint64 m_latency = 0;
    // Seconds rendered since play() after a stop; frames are derived so rounding never drifts.
    double m_renderedSeconds = 0;
    qint64 m_rendered = 0;
    qint64 m_heardUpTo = 0;
    qint64 m_lastEnd = 0;
    std::deque<Buffer> m_buffers;
    QList<float> m_heard;
    QStringList m_log;
};

} // namespace lumavoce
