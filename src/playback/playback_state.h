#pragma once

// Where playback stands, and the sleep-timer choices. Shared with the library store and the views.

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumavoce {

enum class PlaybackState : std::uint8_t { idle, preparing, playing, paused, stopped, completed, failed };

// The status text shown to the user, such as "Preparing speech".
QString statusText(PlaybackState state);
// True while sound is being prepared or played.
inline bool isActive(PlaybackState state)
{
    return state == PlaybackState::preparing || state == PlaybackState::playing;
}

inline size_t qHash(PlaybackState state, size_t seed = 0) noexcept
{
    return ::qHash(statusText(state), seed);
}

enum class SleepTimerOption : std::uint8_t { off, fifteenMinutes, thirtyMinutes, oneHour, endOfChapter };

// The case name, as stored: "off", "fifteenMinutes", ...
QString rawValue(SleepTimerOption option);
std::optional<SleepTimerOption> sleepTimerOptionFromRawValue(const QString& value);
// Seconds of a timed option; none for off and end of chapter.
std::optional<double> timedSeconds(SleepTimerOption option);

} // namespace lumavoce
