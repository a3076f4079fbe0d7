#include "playback/sleep_timer.h"

#include <QPointer>

#include <algorithm>

namespace lumavoce {

SleepTimer::SleepTimer(std::shared_ptr<PlaybackClock> clock)
    : m_clock(std::move(clock))
{
}

SleepTimer::~SleepTimer()
{
    m_wait.cancel();
}

void SleepTimer::arm(double seconds)
{
    disarm();
    m_deadline = m_clock->uptimeNow() + seconds;
    scheduleWait();
}

void SleepTimer::disarm()
{
    m_generation.advance();
    m_wait.cancel();
    m_wait = {};
    m_deadline.reset();
    m_chapterStop.reset();
}

std::optional<double> SleepTimer::remaining() const
{
    if (!m_deadline)
        return std::nullopt;
    return *m_deadline - m_clock->uptimeNow();
}

void SleepTimer::scheduleWait()
{
    if (!m_deadline)
        return;
    const Generation::Ticket generation = m_generation.current();
    const double delay = std::max(*m_deadline - m_clock->uptimeNow(), 0.0);
    QPointer<SleepTimer> self(this);
    std::shared_ptr<PlaybackClock> clock = m_clock;
    m_wait = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation, delay](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            auto wait = clock->wait(delay, token);
            auto waited = co_await std::move(wait);
            if (!waited)
                co_return waited;
            if (!self || !self->m_generation.isCurrent(generation))
                co_return success();
            // The continuous clock runs on while the machine sleeps and the uptime clock does
            // not: a wait can end short of the deadline.
            if (!(self->onDue && self->onDue()) && self)
                self->scheduleWait();
            co_return success();
        });
}

void SleepTimer::stopAtEndOfChapter(const QList<qint64>& chapterStarts, qint64 index, qint64 segmentCount)
{
    const auto after = std::upper_bound(chapterStarts.cbegin(), chapterStarts.cend(), index);
    const auto chapter = after == chapterStarts.cbegin() ? after : after - 1;
    const auto next = chapter + 1;
    m_chapterStop = next == chapterStarts.cend() ? segmentCount : *next;
}

} // namespace lumavoce
