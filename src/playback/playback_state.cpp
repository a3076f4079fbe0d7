#include "playback/playback_state.h"

#include <array>

namespace lumavoce {

QString statusText(PlaybackState state)
{
    switch (state) {
    case PlaybackState::idle:
        return QStringLiteral("Ready to listen");
    case PlaybackState::preparing:
        return QStringLiteral("Preparing speech");
    case PlaybackState::playing:
        return QStringLiteral("Playing");
    case PlaybackState::paused:
        return QStringLiteral("Paused");
    case PlaybackState::stopped:
        return QStringLiteral("Stopped");
    case PlaybackState::completed:
        return QStringLiteral("Finished");
    case PlaybackState::failed:
        return QStringLiteral("Playback needs attention");
    }
    return {};
}

namespace {

constexpr std::array sleepTimerOptions{SleepTimerOption::off, SleepTimerOption::fifteenMinutes,
                                       SleepTimerOption::thirtyMinutes, SleepTimerOption::oneHour,
                                       SleepTimerOption::endOfChapter};

} // namespace

QString rawValue(SleepTimerOption option)
{
    switch (option) {
    case SleepTimerOption::off:
        return QStringLiteral("off");
    case SleepTimerOption::fifteenMinutes:
        return QStringLiteral("fifteenMinutes");
    case SleepTimerOption::thirtyMinutes:
        return QStringLiteral("thirtyMinutes");
    case SleepTimerOption::oneHour:
        return QStringLiteral("oneHour");
    case SleepTimerOption::endOfChapter:
        return QStringLiteral("endOfChapter");
    }
    return {};
}

std::optional<SleepTimerOption> sleepTimerOptionFromRawValue(const QString& value)
{
    for (SleepTimerOption option : sleepTimerOptions) {
        if (rawValue(option) == value)
            return option;
    }
    return std::nullopt;
}

std::optional<double> timedSeconds(SleepTimerOption option)
{
    switch (option) {
    case SleepTimerOption::fifteenMinutes:
        return 900.0;
    case SleepTimerOption::thirtyMinutes:
        return 1800.0;
    case SleepTimerOption::oneHour:
        return 3600.0;
    case SleepTimerOption::off:
    case SleepTimerOption::endOfChapter:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lumavoce
