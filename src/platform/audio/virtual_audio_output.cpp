#include "platform/audio/virtual_audio_output.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

VirtualAudioOutput::VirtualAudioOutput(VirtualClock& clock, QObject* parent)
    : AudioOutputEngine(parent)
    , m_clock(clock)
{
    m_listener = m_clock.addStepListener([this](double from, double to) { step(from, to); });
}

VirtualAudioOutput::~VirtualAudioOutput()
{
    m_clock.removeStepListener(m_listener);
}

Status<AudioOutputError> VirtualAudioOutput::start()
{
    m_log.append(QStringLiteral("start"));
    if (m_failsStart)
        return fail(AudioOutputError::activationFailed);
    m_running = true;
    return success();
}

void VirtualAudioOutput::pauseEngine()
{
    m_log.append(QStringLiteral("pauseEngine"));
    m_running = false;
}

void VirtualAudioOutput::play()
{
    m_log.append(QStringLiteral("play"));
    m_playing = true;
}

void VirtualAudioOutput::stop()
{
    m_log.append(QStringLiteral("stop"));
    m_playing = false;
    m_renderedSeconds = 0;
    m_rendered = 0;
    m_heardUpTo = 0;
    m_lastEnd = 0;
    m_heard.clear();
    std::deque<Buffer> dropped;
    dropped.swap(m_buffers);
    for (Buffer& buffer : dropped) {
        if (buffer.onPlayedBack)
            buffer.onPlayedBack();
    }
}

std::optional<qint64> VirtualAudioOutput::playedFrame() const
{
    if (!m_running || !m_playing || m_rendered == 0)
        return std::nullopt;
    return std::max<qint64>(0, m_rendered - m_latency);
}

Status<AudioOutputError> VirtualAudioOutput::schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack)
{
    m_log.append(QStringLiteral("schedule %1 %2").arg(startFrame).arg(samples.size()));
    if (m_failsSchedule || samples.isEmpty())
        return fail(AudioOutputError::schedulingFailed);
    // A start already rendered, or inside the buffer before, moves to the first free frame.
    qint64 start = std::max(startFrame, m_lastEnd);
    if (m_playing && m_running)
        start = std::max(start, m_rendered);
    m_lastEnd = start + samples.size();
    m_buffers.push_back(Buffer{start, std::move(samples), std::move(onPlayedBack)});
    return success();
}

void VirtualAudioOutput::changeDefaultOutput(bool stopsEngine)
{
    if (stopsEngine)
        m_running = false;
    Q_EMIT defaultOutputChanged();
}

void VirtualAudioOutput::stopEngineForConfigurationChange()
{
    m_running = false;
    Q_EMIT configurationChanged();
}

void VirtualAudioOutput::step(double from, double to)
{
    if (!m_running || !m_playing)
        return;
    m_renderedSeconds += to - from;
    renderTo(qint64(std::floor(m_renderedSeconds * audioOutputSampleRate + 1e-6)));
}

void VirtualAudioOutput::renderTo(qint64 frame)
{
    m_rendered = std::max(m_rendered, frame);
    const qint64 heard = std::max<qint64>(0, m_rendered - m_latency);
    // Record what the listener hears, silence in the gaps.
    for (qint64 f = m_heardUpTo; f < heard; ++f) {
        float sample = 0;
        for (const Buffer& buffer : m_buffers) {
            if (f >= buffer.start && f < buffer.start + buffer.samples.size()) {
                sample = buffer.samples[f - buffer.start];
                break;
            }
        }
        m_heard.append(sample);
    }
    m_heardUpTo = std::max(m_heardUpTo, heard);
    while (!m_buffers.empty() && m_buffers.front().start + m_buffers.front().samples.size() <= heard) {
        Buffer done = std::move(m_buffers.front());
        m_buffers.pop_front();
        if (done.onPlayedBack)
            done.onPlayedBack();
    }
}

} // namespace lumavoce
