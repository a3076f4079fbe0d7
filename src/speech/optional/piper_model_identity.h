#pragma once

// The built-in pins of the known Piper voices: each voice's configuration file (exact size and
// SHA-256) and its sample rate. A voice not in this table cannot be loaded, and a pack
// definition of a Piper voice must pin its configuration file with these values.

#include <QHash>
#include <QString>

#include <optional>

namespace lumavoce {

// The pins of one known Piper voice's configuration file and its sample rate.
struct PiperModelIdentity {
    qint64 sampleRate = 0;
    qint64 configurationBytes = 0;
    QString configurationSHA256;

    bool operator==(const PiperModelIdentity&) const = default;

    // The three known voices, keyed by voice identifier. Built once, never changed.
    static const QHash<QString, PiperModelIdentity>& table();
    static std::optional<PiperModelIdentity> forVoice(const QString& voiceID);
};

} // namespace lumavoce
