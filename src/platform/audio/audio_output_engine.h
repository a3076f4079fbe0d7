#pragma once

// AudioOutputEngine: the audio engine with its one player node, fed 24000 Hz mono float audio.
//
// The engine opens the current default output (start), runs or is paused. The node has a sample
// timeline: play() starts it at frame 0, or carries on where it stands; while the engine runs and
// the node plays, the timeline advances and gaps between buffers are silence; stop() drops every
// scheduled buffer and puts the timeline back to frame 0. A buffer scheduled at a frame that has
// already passed plays whole, at once.
//
// Threads: every call is made on the GUI thread. The played-back callback of a buffer may run on
// any thread: it must do nothing there but post to the GUI thread. Signals are emitted on the GUI
// thread.

#include "foundation/result.h"
#include "platform/audio/audio_output_error.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace lumavoce {

inline constexpr int audioOutputSampleRate = 24000;

class AudioOutputEngine : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    ~AudioOutputEngine() override = default;

    // Opens the current default output and runs the engine; harmless while it runs.
    virtual Status<AudioOutputError> start() = 0;
    virtual bool isRunning() const = 0;
    // Stops rendering; the node keeps its buffers and timeline.
    virtual void pauseEngine() = 0;

    // The node.
    virtual void play() = 0;
    virtual bool isPlaying() const = 0;
    virtual void stop() = 0;
    // The node frame heard now; none before anything was rendered since play(), while the node
    // is stopped or while the engine does not run.
    virtual std::optional<qint64> playedFrame() const = 0;
    // Queues `samples` at `startFrame` of the node's timeline. `onPlayedBack` runs once, after the
    // buffer's last frame was heard (not merely consumed), or when stop() drops the buffer.
    virtual Status<AudioOutputError> schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack) = 0;

Q_SIGNALS:
    // The system's default output device changed.
    void defaultOutputChanged();
    // The engine's configuration changed and it stopped.
    void configurationChanged();

protected:
    explicit AudioOutputEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

} // namespace lumavoce
