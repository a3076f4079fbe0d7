#pragma once

// The static catalogue of the ten optional voice packs: the reference for every pack definition,
// pack engine, style table and model file. It exists only in the program (no JSON form), is built
// once on first use (thread-safe) and never changes.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace lumavoce {

enum class LanguagePackEngineKind { kokoro, piper };

// "Kokoro" or "Piper".
QString rawValue(LanguagePackEngineKind kind);

enum class LanguagePackRuntimeAvailability {
    // The built-in Kokoro engine serves the voice; the pack adds the voice and its front end.
    requiresLanguageFrontend,
    // The pack brings its own model for the Piper engine as well as the front end.
    requiresEngineAndFrontend,
};

struct LanguagePackLicenseSource {
    QString component;
    QString identifier;
    QUrl sourceURL;
    QString notes;

    bool operator==(const LanguagePackLicenseSource&) const = default;
};

struct LanguagePackAuditionAsset {
    // Path of the file in its upstream layout, such as "voices/ff_siwis.bin".
    QString relativePath;
    qint64 byteCount = 0;
    // 64 lower-case hexadecimal characters.
    QString sha256;
    std::optional<QUrl> immutableSourceURL;
    QString provenanceRecord;

    bool operator==(const LanguagePackAuditionAsset&) const = default;
};

struct SelectedLanguagePack {
    QString id;
    QString languageCode;
    QString languageName;
    QString voiceID;
    QString voiceName;
    LanguagePackEngineKind engineKind = LanguagePackEngineKind::kokoro;
    // Speaker index in a multi-speaker model; absent for single-speaker voices.
    std::optional<qint64> speakerID;
    std::optional<QString> sourceSpeakerID;
    LanguagePackRuntimeAvailability runtimeAvailability = LanguagePackRuntimeAvailability::requiresLanguageFrontend;
    QList<LanguagePackLicenseSource> licenseSources;
    // The first asset pins the pack's voice file.
    QList<LanguagePackAuditionAsset> verifiedAuditionAssets;
    QString releaseNotes;

    bool operator==(const SelectedLanguagePack&) const = default;

    // The ten entries in catalogue order.
    static const QList<SelectedLanguagePack>& catalog();
    // A copy of the first entry whose id equals `id` exactly; none for an absent identifier.
    static std::optional<SelectedLanguagePack> catalogEntry(const std::optional<QString>& id);
    // A copy of the first entry whose languageCode equals `languageCode` exactly.
    static std::optional<SelectedLanguagePack> catalogEntryForLanguageCode(const QString& languageCode);
};

} // namespace lumavoce
