/*
 * Remembers a typical wait for each pair of engine and voice and derives the cue's delay from it.
 * record() drops implausible waits and blends the others into the stored value, which cueDelay()
 * halves and keeps within bounds.
 */
#include "playback/startup_cue_timing.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

constexpr double shortestWait = 2;
constexpr double longestWait = 120;
constexpr qsizetype rememberedPairs = 8;
constexpr double defaultDelay = 6;
constexpr double longestDelay = 8;

} // namespace

size_t qHash(const StartupCueTiming::Key& key, size_t seed) noexcept
{
    // An absent voice hashes apart from every present one, the empty text included.
    return qHashMulti(seed, key.engineID, key.voiceID.has_value(), key.voiceID.value_or(QString()));
}

void StartupCueTiming::record(const Key& key, double seconds)
{
    if (!std::isfinite(seconds) || seconds < shortestWait || seconds > longestWait)
        return;
    const auto known = m_expectedWaits.constFind(key);
    if (known == m_expectedWaits.constEnd()) {
        // Only a new pair can empty the memory; a known one is updated even when it is full.
        if (m_expectedWaits.size() >= rememberedPairs)
            m_expectedWaits.clear();
        m_expectedWaits.insert(key, seconds);
        return;
    }
    // A known 10 s and a new 20 s give 15 s, so older waits lose half their weight each time.
    m_expectedWaits.insert(key, (seconds + *known) * 0.5);
}

std::optional<double> StartupCueTiming::expectedWait(const Key& key) const
{
    const auto known = m_expectedWaits.constFind(key);
    return known == m_expectedWaits.constEnd() ? std::nullopt : std::optional<double>(*known);
}

double StartupCueTiming::cueDelay(const Key& key) const
{
    const auto known = expectedWait(key);
    // A known 10 s gives a delay of 5 s, 3 s is raised to 2 s, and 30 s is cut to 8 s. An unknown
    // pair gets 6 s.
    return known ? std::min(std::max(*known * 0.5, shortestWait), longestDelay) : std::min(defaultDelay, longestDelay);
}

} // namespace lumavoce
