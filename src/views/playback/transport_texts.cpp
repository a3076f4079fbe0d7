#include "views/playback/transport_texts.h"

#include "foundation/localized_text.h"
#include "library/order/playback_time.h"

#include <array>
#include <charconv>

namespace lumavoce {

namespace {

// printf's %.Nf / %.Ng in the C locale, whatever locale the process runs in.
QString formattedRate(float rate, std::chars_format format, int precision)
{
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(rate), format, precision);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data()) + QChar(0x00D7);
}

} // namespace

QString speedItemText(float rate)
{
    if (rate == 1.0f)
        return QStringLiteral("1.0") + QChar(0x00D7);
    return formattedRate(rate, std::chars_format::fixed, 2);
}

QString speedMenuLabel(float rate)
{
    // Every offered rate has at most two decimals: three significant digits show 1.25 whole,
    // where two would read 1.2.
    return formattedRate(rate, std::chars_format::general, 3);
}

QString sleepTimerItemKey(SleepTimerOption option)
{
    switch (option) {
    case SleepTimerOption::off:
        return QStringLiteral("Off");
    case SleepTimerOption::fifteenMinutes:
        return QStringLiteral("15 minutes");
    case SleepTimerOption::thirtyMinutes:
        return QStringLiteral("30 minutes");
    case SleepTimerOption::oneHour:
        return QStringLiteral("1 hour");
    case SleepTimerOption::endOfChapter:
        return QStringLiteral("End of chapter");
    }
    return {};
}

QString sleepTimerLabel(SleepTimerOption option, std::optional<double> remaining)
{
    if (remaining)
        return formattedPlaybackTime(*remaining);
    if (option != SleepTimerOption::off)
        return localizedAppString(QStringLiteral("Chapter end"));
    return localizedAppString(QStringLiteral("Off"));
}

QString transportTitle(const std::optional<QString>& displayName)
{
    return displayName.value_or(QStringLiteral("Lumavoce"));
}

QString transportStatus(PlaybackState state)
{
    return localizedAppString(statusText(state));
}

} // namespace lumavoce
