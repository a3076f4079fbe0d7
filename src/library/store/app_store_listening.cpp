// Listening, play and pause, and the listening choices: the book language, the voice and the
// rate.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"
#include "playback/playback_rate.h"
#include "speech/engine/built_in_voice.h"

#include <cmath>

namespace lumavoce {

namespace {

const QString preferredRateKey = QStringLiteral("playback.preferredRate");
const QString preferredVoiceKey = QStringLiteral("preferredNeuralVoice");
const QString readingLanguageOverridesKey = QStringLiteral("readingLanguageOverrides");
const QString builtInVoiceID = QStringLiteral("bf_emma");

} // namespace

void AppStore::listen(DocumentRecord* document)
{
    if (m_isImporting || !document)
        return;
    if (m_activeDocument && m_activeDocument->id() == document->id() && m_player->isActive()) {
        setShowsReader(true);
        return;
    }
    if (m_player->isActive()) {
        m_player->clearResumeAfterSystemWake();
        m_player->pause();
        saveLatestPosition();
    }
    launchOpenDocument(document);
}

void AppStore::launchOpenDocument(DocumentRecord* document)
{
    if (!document)
        return;
    for (DocumentRecord* record : std::as_const(m_documents))
        if (record->id() == document->id()) {
            preparePlayback(document, true, false);
            return;
        }
}

void AppStore::togglePlayback()
{
    if (m_player->isActive()) {
        m_player->clearResumeAfterSystemWake();
        m_player->pause();
        saveLatestPosition();
        return;
    }
    if (m_activeDocument)
        resumeActiveDocument(m_activeDocument);
}

void AppStore::resumeActiveDocument(DocumentRecord* document)
{
    if (document && m_activeDocument && m_activeDocument->id() == document->id())
        m_player->play();
}

bool AppStore::pauseForChange()
{
    const bool wasActive = m_player->isActive();
    m_player->clearResumeAfterSystemWake();
    if (wasActive)
        m_player->pause();
    return wasActive;
}

ReadingLanguageChoice AppStore::readingLanguageChoice() const
{
    if (!m_activeDocument)
        return {};
    const auto stored = m_readingLanguageOverrides.constFind(overrideKey(m_activeDocument->id()));
    if (stored == m_readingLanguageOverrides.constEnd())
        return {};
    return ReadingLanguageChoice::fromRawValue(*stored).value_or(ReadingLanguageChoice());
}

void AppStore::setReadingLanguageChoice(ReadingLanguageChoice choice)
{
    if (!m_activeDocument || m_isImporting || choice == readingLanguageChoice())
        return;
    DocumentRecord* document = m_activeDocument;
    const bool wasActive = pauseForChange();
    saveLatestPosition();

    QMap<QString, QString> overrides = m_readingLanguageOverrides;
    const QString key = overrideKey(document->id());
    if (choice.value() == ReadingLanguageChoice::Case::automatic)
        overrides.remove(key);
    else
        overrides.insert(key, choice.rawValue());
    setReadingLanguageOverrides(overrides);
    QVariantMap stored;
    for (auto entry = overrides.constBegin(); entry != overrides.constEnd(); ++entry)
        stored.insert(entry.key(), entry.value());
    writePreference(readingLanguageOverridesKey, stored);

    preparePlayback(document, wasActive, true);
}

void AppStore::setPreferredNeuralVoice(const QString& voiceID)
{
    if (voiceID != builtInVoiceID)
        return;
    setPreferredVoiceID(voiceID);
    writePreference(preferredVoiceKey, voiceID);
    const QList<TTSVoice> voices = m_player->engine()->availableVoices();
    const bool offered =
        std::any_of(voices.begin(), voices.end(), [&](const TTSVoice& voice) { return voice.id == voiceID; });
    if (!offered)
        return;
    // Restarts the current segment with the voice; a finished book stays finished.
    m_player->selectVoice(voiceID);
    saveLatestPosition();
}

void AppStore::setPreferredPlaybackRate(float rate)
{
    if (!std::isfinite(rate))
        return;
    const float snapped = snappedPlaybackRate(rate);
    setPreferredPlaybackRateValue(snapped);
    writePreference(preferredRateKey, snapped);
    if (m_player->rate() != snapped)
        m_player->setRate(snapped);
    saveLatestPosition();
}

} // namespace lumavoce
