/*
 * Turns a pair of version strings, such as the two fixed at compile time, into one line: 1.4 and
 * 27 give "1.4 (27)".
 */
#include "views/settings/settings_version.h"

namespace lumavoce {

SettingsVersionEntries SettingsVersionEntries::current()
{
    return {QStringLiteral(LUMAVOCE_APPLICATION_VERSION), QStringLiteral(LUMAVOCE_APPLICATION_BUILD)};
}

QString settingsVersionText(const SettingsVersionEntries& entries)
{
    const auto entry = [](const std::optional<QString>& value, const QString& fallback) {
        // Whitespace alone counts as missing, and padding around a real value is dropped.
        return value && !value->trimmed().isEmpty() ? value->trimmed() : fallback;
    };
    return entry(entries.shortVersion, QStringLiteral("0.1")) + QStringLiteral(" (")
        + entry(entries.build, QStringLiteral("1")) + u')';
}

} // namespace lumavoce
