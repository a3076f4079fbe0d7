/*
 * Hands out tickets from a counter that scrolls, clicks and invalidations all advance, and admits
 * a delayed listen only if its ticket is still current and scrolling has been quiet.
 */
#include "reader/text/reader_paragraph_playback_gate.h"

#include <cmath>
#include <ctime>

namespace lumavoce {

double readerUptimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool ReaderParagraphPlaybackGate::quietAt(double time) const
{
    if (!std::isfinite(time))
        return false;
    if (!m_lastScrollAt)
        return true;
    return std::isfinite(*m_lastScrollAt) && time - *m_lastScrollAt >= quietSeconds;
}

void ReaderParagraphPlaybackGate::noteScroll(double now)
{
    ++m_generation;
    m_lastScrollAt = now;
}

void ReaderParagraphPlaybackGate::invalidate()
{
    ++m_generation;
}

quint64 ReaderParagraphPlaybackGate::beginClick(double eventTime)
{
    // Advances even when the click is then refused, so a listen pending from an earlier click is
    // dropped.
    ++m_generation;
    return quietAt(eventTime) ? m_generation : 0;
}

bool ReaderParagraphPlaybackGate::mayListen(quint64 ticket, double now) const
{
    return ticket == m_generation && quietAt(now);
}

} // namespace lumavoce
