#include "playback/output_schedule.h"

#include <algorithm>
#include <limits>

namespace lumavoce {

namespace {

constexpr double framesPerSecond = audioOutputSampleRate;

} // namespace

OutputSchedule::OutputSchedule(std::shared_ptr<AudioOutputEngine> audio)
    : m_audio(std::move(audio))
{
}

Status<AudioOutputError> OutputSchedule::activate()
{
    // The output takes the player's format as it is: nothing to attach or connect first.
    m_ready = true;
    if (!m_audio->isRunning())
        return m_audio->start();
    return success();
}

Status<OutputSchedule::ScheduleError> OutputSchedule::schedule(const QList<float>& samples, qint64 index, double offset,
                                                               std::function<void()> onPlayedBack)
{
    const qint64 count = samples.size();
    if (count < 1 || count > qint64(std::numeric_limits<quint32>::max()))
        return fail(ScheduleError(SpeechError::noAudio));

    qint64 start = m_nextFrame;
    if (m_ready && m_queued.isEmpty() && m_audio->isPlaying()) {
        if (const auto rendered = m_audio->playedFrame())
            start = std::max(start, *rendered + schedulingLeadFrames);
    }
    if (auto scheduled = m_audio->schedule(start, samples, std::move(onPlayedBack)); !scheduled)
        return fail(ScheduleError(scheduled.error()));

    m_queued.append(QueuedSegment{index, start, count, offset});
    m_nextFrame = start + count;
    return success();
}

void OutputSchedule::dropPlayedThrough(qint64 index)
{
    m_queued.removeIf([index](const QueuedSegment& record) { return record.index <= index; });
}

OutputSchedule::Heard OutputSchedule::heard() const
{
    const std::optional<qint64> frame = m_ready && m_audio->isRunning() ? m_audio->playedFrame() : std::nullopt;
    Heard heard;
    if (!frame) {
        qint64 frames = 0;
        for (const QueuedSegment& record : m_queued)
            frames += record.frames;
        heard.bufferedSeconds = double(frames) / framesPerSecond;
        return heard;
    }
    const qint64 played = std::max<qint64>(0, *frame);
    const auto covering = std::find_if(m_queued.cbegin(), m_queued.cend(), [played](const QueuedSegment& record) {
        return record.startFrame <= played && played < record.startFrame + record.frames;
    });
    if (covering != m_queued.cend())
        heard.place =
            Place{covering->index, covering->offset + double(played - covering->startFrame) / framesPerSecond};
    heard.bufferedSeconds = std::max(0.0, double(m_nextFrame - played) / framesPerSecond);
    return heard;
}

void OutputSchedule::stop()
{
    if (m_ready)
        m_audio->stop();
    m_queued.clear();
    m_nextFrame = 0;
}

void OutputSchedule::resumeWaiter()
{
    if (!m_waiter)
        return;
    auto resume = std::move(m_waiter);
    m_waiter = nullptr;
    resume();
}

} // namespace lumavoce
