// Start-up decoding of the preferences and the write-through of the persisted properties.

#include "playback/continuous_player.h"
#include "library/preferences/preference_decoding.h"
#include "library/store/app_store.h"
#include "library/store/reading/listening_preference_keys.h"
#include "library/store/store_preference_keys.h"
#include "playback/playback_rate.h"
#include "speech/engine/built_in_voice.h"

namespace lumavoce {

namespace {

const QString& appearanceKey = store_keys::appearance;
const QString& sortOrderKey = store_keys::sortOrder;
const QString& manualOrderKey = store_keys::manualOrder;
const QString& fontPercentKey = store_keys::fontPercent;
const QString& textSizeKey = store_keys::textSize;
const QString& followsSpokenLineKey = store_keys::followsSpokenLine;
const QString& preferredRateKey = listening_keys::preferredRate;
const QString& preferredVoiceKey = listening_keys::preferredVoice;
const QString& readingLanguageOverridesKey = listening_keys::readingLanguageOverrides;

} // namespace

void AppStore::writePreference(const QString& key, const QVariant& value)
{
    if (m_preferenceDefaults)
        m_preferenceDefaults->setValue(key, value);
}

void AppStore::applyStoredPreferences()
{
    PreferenceStore* stored = m_preferenceDefaults.get();
    auto value = [stored](const QString& key) -> std::optional<QVariant> {
        return stored ? stored->value(key) : std::nullopt;
    };
    auto text = [stored](const QString& key) -> std::optional<QString> {
        return stored ? stored->string(key) : std::nullopt;
    };

    setAppearance(lumavoce::appAppearance(text(appearanceKey).value_or(QStringLiteral("system")))
                      .value_or(AppAppearance::system));

    setLibrarySortOrder(lumavoce::librarySortOrder(text(sortOrderKey).value_or(QStringLiteral("recent")))
                            .value_or(LibrarySortOrder::recent));

    setLibraryManualOrder(uuidsFromStoredTexts(stored ? stored->stringList(manualOrderKey) : std::nullopt));

    setReaderFontPercent(decodeReaderFontPercent(value(fontPercentKey), value(textSizeKey)));

    setReaderFollowsSpokenLine(stored ? stored->boolean(followsSpokenLineKey).value_or(true) : true);

    if (const auto rate = storedPlaybackRate(value(preferredRateKey))) {
        const float snapped = snappedPlaybackRate(*rate);
        m_reading->setPreferredPlaybackRateValue(snapped);
        writePreference(preferredRateKey, QVariant::fromValue(snapped));
        m_player->setRate(snapped);
    }

    writePreference(fontPercentKey, qint64(m_readerFontPercent));

    const std::optional<QString> storedVoice = text(preferredVoiceKey);

    m_reading->setReadingLanguageOverrides(stringDictionaryFromAnyDictionary(value(readingLanguageOverridesKey)));

    const QString voice = KokoroEngine::resolveVoice(storedVoice).id;
    m_reading->setPreferredVoiceID(voice);
    writePreference(preferredVoiceKey, voice);
}

} // namespace lumavoce
