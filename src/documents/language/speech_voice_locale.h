#pragma once

// How locale identifiers are understood for speech, when a system voice may read a language,
// and in which order usable system voices are offered. Pure functions; any thread.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct SpeechVoiceLocale {
    // ISO 639, two-letter form where one exists, lower case.
    QString language;
    // ISO 15924 in title case ("Hans").
    std::optional<QString> script;
    // ISO 3166 in upper case, or "001" / "419".
    std::optional<QString> region;

    // language[-Script][-REGION], such as "zh-Hans-CN", "en-US", "es".
    QString tag() const;
    // zh with no script or Hans, and no region or CN.
    bool isSimplifiedMandarin() const;
    // Chinese that is neither simplified Mandarin nor tied to a region is not usable.
    bool isUsableForSpeech() const;

    bool operator==(const SpeechVoiceLocale&) const = default;
};

// One system voice under consideration.
struct SystemVoiceCandidate {
    QString id;
    QString name;
    // The voice's locale identifier as the synthesiser reports it.
    QString language;
    // Higher is better.
    int quality = 0;
    bool isNovelty = false;
    bool isPersonal = false;

    bool operator==(const SystemVoiceCandidate&) const = default;
};

namespace SpeechLanguagePolicy {

std::optional<SpeechVoiceLocale> parseVoiceLocale(const QString& identifier);

// The parsed locale's tag when the identifier parses and is usable for speech.
std::optional<QString> normalizedLanguageTag(const QString& identifier);

// Whether a voice of locale `voiceLanguage` may read `readingLanguage`.
bool voiceMatchesLanguage(const QString& voiceLanguage, const QString& readingLanguage);

// The usable candidates for the reading language, best first: no novelty or personal voices,
// only matching locales.
QList<SystemVoiceCandidate> rankSystemVoices(const QList<SystemVoiceCandidate>& candidates,
                                             const QString& readingLanguage);

// Strict order of the ranking: exact tag, then region (when the reading locale has one), then
// quality, then name in natural order (numbers by value), then identifier.
bool systemVoicePrecedes(const SystemVoiceCandidate& a, const SystemVoiceCandidate& b,
                         const SpeechVoiceLocale& reading);

} // namespace SpeechLanguagePolicy

} // namespace lumavoce
