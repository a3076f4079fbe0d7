#include "platform/audio/timeline_mixer.h"

#include <algorithm>

namespace lumavoce {

void TimelineMixer::schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack)
{
    std::lock_guard guard(m_lock);
    const qint64 start = std::max({startFrame, m_lastEnd, m_playing ? m_cursor : qint64(0)});
    m_lastEnd = start + samples.size();
    m_buffers.push_back(Buffer{start, std::move(samples), std::move(onPlayedBack)});
}

void TimelineMixer::play()
{
    std::lock_guard guard(m_lock);
    m_playing = true;
}

bool TimelineMixer::isPlaying() const
{
    std::lock_guard guard(m_lock);
    return m_playing;
}

std::vector<TimelineMixer::Callback> TimelineMixer::stop()
{
    std::lock_guard guard(m_lock);
    m_playing = false;
    m_cursor = 0;
    m_lastEnd = 0;
    m_heard.reset();
    // What the device still holds belongs to the old timeline: it must not move the new one.
    for (Chunk& chunk : m_chunks)
        chunk.nodeStart = -1;
    std::vector<Callback> dropped;
    for (Buffer& buffer : m_buffers) {
        if (buffer.onPlayedBack)
            dropped.push_back(std::move(buffer.onPlayedBack));
    }
    m_buffers.clear();
    return dropped;
}

qsizetype TimelineMixer::bufferCount() const
{
    std::lock_guard guard(m_lock);
    return qsizetype(m_buffers.size());
}

void TimelineMixer::render(float* out, qsizetype count)
{
    std::fill(out, out + count, 0.0f);
    std::lock_guard guard(m_lock);
    Chunk chunk{m_sinkRendered, -1, count};
    m_sinkRendered += count;
    if (m_playing) {
        chunk.nodeStart = m_cursor;
        const qint64 from = m_cursor;
        const qint64 to = m_cursor + count;
        for (const Buffer& buffer : m_buffers) {
            if (buffer.start >= to)
                break;
            const qint64 a = std::max(from, buffer.start);
            const qint64 b = std::min(to, buffer.end());
            if (a < b)
                std::copy(buffer.samples.begin() + (a - buffer.start), buffer.samples.begin() + (b - buffer.start),
                          out + (a - from));
        }
        m_cursor = to;
        if (!m_heard)
            m_heard = from;
    }
    // Neighbouring stretches of one kind merge, so the list stays short.
    if (!m_chunks.empty()) {
        Chunk& back = m_chunks.back();
        const bool bothSilent = back.nodeStart < 0 && chunk.nodeStart < 0;
        const bool contiguous = back.nodeStart >= 0 && chunk.nodeStart == back.nodeStart + back.count;
        if (bothSilent || contiguous) {
            back.count += chunk.count;
            return;
        }
    }
    m_chunks.push_back(chunk);
}

std::vector<TimelineMixer::Callback> TimelineMixer::markPlayed(qint64 sinkFrames)
{
    std::lock_guard guard(m_lock);
    while (!m_chunks.empty() && m_chunks.front().sinkStart < sinkFrames) {
        const Chunk& chunk = m_chunks.front();
        const qint64 played = std::min(chunk.count, sinkFrames - chunk.sinkStart);
        if (chunk.nodeStart >= 0 && m_playing)
            m_heard = std::max(m_heard.value_or(0), chunk.nodeStart + played);
        if (played < chunk.count)
            break;
        m_chunks.pop_front();
    }
    std::vector<Callback> done;
    if (!m_heard)
        return done;
    while (!m_buffers.empty() && m_buffers.front().end() <= *m_heard) {
        if (m_buffers.front().onPlayedBack)
            done.push_back(std::move(m_buffers.front().onPlayedBack));
        m_buffers.pop_front();
    }
    return done;
}

void TimelineMixer::restartStream()
{
    std::lock_guard guard(m_lock);
    if (m_heard)
        m_cursor = *m_heard;
    m_chunks.clear();
    m_sinkRendered = 0;
}

std::optional<qint64> TimelineMixer::playedFrame() const
{
    std::lock_guard guard(m_lock);
    if (!m_playing)
        return std::nullopt;
    return m_heard;
}

} // namespace lumavoce
