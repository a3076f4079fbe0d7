/*
 * Turns appearances into their stored texts and back, with parsing built on rawValue so both
 * directions share one spelling.
 */
#include "library/appearance/app_appearance.h"

namespace lumavoce {

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        break;
    }
    return QStringLiteral("dark");
}

std::optional<AppAppearance> appAppearance(const QString& text)
{
    for (AppAppearance appearance : allAppAppearances())
        if (rawValue(appearance) == text)
            return appearance;
    return std::nullopt;
}

QList<AppAppearance> allAppAppearances()
{
    // appAppearance searches this list, so a case left out could be written but never read back.
    return {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
}

} // namespace lumavoce
