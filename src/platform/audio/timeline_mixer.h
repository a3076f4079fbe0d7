#pragma once

// TimelineMixer: the node's sample timeline behind a real output device. The GUI thread queues
// buffers and plays or stops the node; the audio thread renders the timeline (or zeros while the
// node does not play) and reports how far the device has played, which yields the frame heard and
// the buffers whose last frame was heard. Every member is safe to call from either thread.
//
// Frames are counted at 24000 Hz on both sides: node frames on the timeline, sink frames as the
// stream handed to the device since it was opened.

#include <QList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lumavoce {

class TimelineMixer {
public:
    using Callback = std::function<void()>;

    // Queues `samples` at `startFrame`; a start already rendered or inside the buffer before moves
    // to the first free frame, so buffers play whole, in order, never overlapping.
    void schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack);
    void play();
    bool isPlaying() const;
    // Drops every buffer and rewinds to frame 0; returns the dropped buffers' callbacks, for the
    // caller to run outside the lock.
    std::vector<Callback> stop();
    qsizetype bufferCount() const;

    // Audio thread: the next `count` sink frames.
    void render(float* out, qsizetype count);
    // Audio thread: the device has played `sinkFrames` sink frames; returns the callbacks of the
    // buffers now heard to their end, for the caller to run outside the lock.
    std::vector<Callback> markPlayed(qint64 sinkFrames);
    // A new device stream starts at sink frame 0: what was rendered and not heard is rendered again.
    void restartStream();

    std::optional<qint64> playedFrame() const;

private:
    struct Buffer {
        qint64 start = 0;
        QList<float> samples;
        Callback onPlayedBack;
        qint64 end() const { return start + samples.size(); }
    };
    // A stretch of the sink stream: node frames from nodeStart, or silence when nodeStart < 0.
    struct Chunk {
        qint64 sinkStart = 0;
        qint64 nodeStart = -1;
        qint64 count = 0;
    };

    mutable std::mutex m_lock;
    bool m_playing = false;
    qint64 m_cursor = 0;
    qint64 m_lastEnd = 0;
    std::optional<qint64> m_heard;
    std::deque<Buffer> m_buffers;
    std::deque<Chunk> m_chunks;
    qint64 m_sinkRendered = 0;
};

} // namespace lumavoce
