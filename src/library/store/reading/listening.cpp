// Listening, play and pause (from the media controls too), and the listening choices: the book
// language, the voice and the rate.

#include "library/store/reading/book_reading.h"

#include "library/store/reading/listening_preference_keys.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"
#include "speech/engine/built_in_voice.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

// The one voice id setPreferredNeuralVoice accepts; a call with another id returns before it
// stores or changes anything.
const QString builtInVoiceID = QStringLiteral("bf_emma");

} // namespace

// The book that is already playing is only brought back on screen. Any other playing book is
// paused and its position saved before the new one opens with autoplay.
void BookReading::listen(DocumentRecord* document)
{
    if (m_host.isImporting() || !document)
        return;
    if (m_activeDocument && m_activeDocument->id() == document->id() && m_parts.player.isActive()) {
        m_host.setShowsReader(true);
        return;
    }
    // finishOpeningDocument saves the old position again, but an opening that fails in preparation
    // never gets that far, so the save is made here too.
    if (m_parts.player.isActive()) {
        m_parts.player.clearResumeAfterSystemWake();
        m_parts.player.pause();
        saveLatestPosition();
    }
    launchOpenDocument(document);
}

// Goes on only if the host still lists a book with this id. Autoplay is on and no reload is
// forced, so a book whose plan is already loaded normally just plays.
void BookReading::launchOpenDocument(DocumentRecord* document)
{
    if (!document)
        return;
    for (DocumentRecord* record : std::as_const(m_host.documents()))
        if (record->id() == document->id()) {
            preparePlayback(document, true, false);
            return;
        }
}

// Runs from the player's onNonScreenPlayback callback. It acts only when no book is active and the
// player holds no plan, so it can't replace a loaded book.
void BookReading::openRecentForRemotePlay()
{
    const QList<DocumentRecord*>& documents = m_host.documents();
    if (m_host.isImporting() || m_activeDocument || m_parts.player.plan() || documents.isEmpty())
        return;
    // The list is known not to be empty here, so the iterator can be dereferenced. Between equal
    // times, max_element keeps the earlier entry.
    const auto recent = std::max_element(documents.cbegin(), documents.cend(),
                                         [](const DocumentRecord* left, const DocumentRecord* right) {
                                             return left->lastOpened() < right->lastOpened();
                                         });
    launchOpenDocument(*recent);
}

void BookReading::togglePlayback()
{
    if (m_parts.player.isActive()) {
        m_parts.player.clearResumeAfterSystemWake();
        m_parts.player.pause();
        saveLatestPosition();
        return;
    }
    if (m_activeDocument)
        resumeActiveDocument(m_activeDocument);
}

void BookReading::resumeActiveDocument(DocumentRecord* document)
{
    if (document && m_activeDocument && m_activeDocument->id() == document->id())
        m_parts.player.play();
}

// Returns whether playback was active before the pause; callers pass that on as autoplay, so a
// book that was playing goes on after the reload.
bool BookReading::pauseForChange()
{
    const bool wasActive = m_parts.player.isActive();
    m_parts.player.clearResumeAfterSystemWake();
    if (wasActive)
        m_parts.player.pause();
    return wasActive;
}

// No open book, no stored entry and a stored text that fromRawValue rejects all give the default
// choice.
ReadingLanguageChoice BookReading::readingLanguageChoice() const
{
    if (!m_activeDocument)
        return {};
    const auto stored = m_readingLanguageOverrides.constFind(overrideKey(m_activeDocument->id()));
    if (stored == m_readingLanguageOverrides.constEnd())
        return {};
    return ReadingLanguageChoice::fromRawValue(*stored).value_or(ReadingLanguageChoice());
}

// Pauses and saves the position first, because the forced reload picks its start from the record.
// The new override must also be in place before preparePlayback, which reads it through
// languageOverrideFor.
void BookReading::setReadingLanguageChoice(ReadingLanguageChoice choice)
{
    if (!m_activeDocument || m_host.isImporting() || choice == readingLanguageChoice())
        return;
    DocumentRecord* document = m_activeDocument;
    const bool wasActive = pauseForChange();
    saveLatestPosition();

    QMap<QString, QString> overrides = m_readingLanguageOverrides;
    const QString key = overrideKey(document->id());
    // Automatic is kept as the absence of an entry, so the map holds only books with an explicit
    // language.
    if (choice.value() == ReadingLanguageChoice::Case::automatic)
        overrides.remove(key);
    else
        overrides.insert(key, choice.rawValue());
    setReadingLanguageOverrides(overrides);
    QVariantMap stored;
    for (auto entry = overrides.constBegin(); entry != overrides.constEnd(); ++entry)
        stored.insert(entry.key(), entry.value());
    writePreference(listening_keys::readingLanguageOverrides, stored);

    // Without the forced reload, preparePlayback would find the same book loaded and merely show
    // the reader.
    preparePlayback(document, wasActive, true);
}

// The choice is stored even when the current engine doesn't offer the voice; finishOpeningDocument
// looks for it again at the next opening.
void BookReading::setPreferredNeuralVoice(const QString& voiceID)
{
    if (voiceID != builtInVoiceID)
        return;
    setPreferredVoiceID(voiceID);
    writePreference(listening_keys::preferredVoice, voiceID);
    const QList<TTSVoice> voices = m_parts.player.engine()->availableVoices();
    const bool offered =
        std::any_of(voices.begin(), voices.end(), [&](const TTSVoice& voice) { return voice.id == voiceID; });
    if (!offered)
        return;
    // Restarts the current segment with the voice; a finished book stays finished.
    m_parts.player.selectVoice(voiceID);
    saveLatestPosition();
}

// NaN and infinities are dropped before they can reach the preference. The snapped rate is what
// gets stored and played, and it also applies to books opened later.
void BookReading::setPreferredPlaybackRate(float rate)
{
    if (!std::isfinite(rate))
        return;
    const float snapped = snappedPlaybackRate(rate);
    setPreferredPlaybackRateValue(snapped);
    writePreference(listening_keys::preferredRate, snapped);
    if (m_parts.player.rate() != snapped)
        m_parts.player.setRate(snapped);
    saveLatestPosition();
}

} // namespace lumavoce
