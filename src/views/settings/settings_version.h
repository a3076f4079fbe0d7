#pragma once

// The version line of the about page: "<short version> (<build>)". Each entry falls back when
// missing or empty: "0.1" and "1". The build's own entries are the project version and the build
// number the update controller compares releases with.

#include <QString>

#include <optional>

namespace lumavoce {

struct SettingsVersionEntries {
    std::optional<QString> shortVersion;
    std::optional<QString> build;

    // The entries this build was made with.
    static SettingsVersionEntries current();
};

QString settingsVersionText(const SettingsVersionEntries& entries);

} // namespace lumavoce
