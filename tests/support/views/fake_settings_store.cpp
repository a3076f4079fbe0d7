/*
 * Stands in for the settings store by keeping choices in memory and logging the requests a
 * settings screen makes. Requests are logged before any check, so refused and unchanged ones
 * appear too. The effective book language is derived from the override and the open-book flag,
 * which is why opening or closing a book can change it as well.
 */
#include "support/views/fake_settings_store.h"

#include "speech/engine/built_in_voice.h"

namespace lumavoce {

FakeSettingsStore::FakeSettingsStore(QObject* parent)
    : SettingsStore(parent)
    , m_voiceID(KokoroEngine::builtInVoice().id)
{
}

void FakeSettingsStore::setPreferredNeuralVoice(const QString& voiceID)
{
    calls << QStringLiteral("voice ") + voiceID;
    // A refused voice leaves the current one in place and sends no signal, but its request is
    // already in the log.
    if (voiceID != KokoroEngine::builtInVoice().id || voiceID == m_voiceID)
        return;
    m_voiceID = voiceID;
    Q_EMIT preferredVoiceIDChanged();
}

ReadingLanguageChoice FakeSettingsStore::readingLanguageChoice() const
{
    // An override counts only while a book is open; with none open, the default choice is reported
    // whatever languageOverride holds.
    return m_hasActiveDocument ? languageOverride.value_or(ReadingLanguageChoice()) : ReadingLanguageChoice();
}

void FakeSettingsStore::setReadingLanguageChoice(ReadingLanguageChoice choice)
{
    calls << QStringLiteral("language ") + choice.displayName();
    if (!m_hasActiveDocument || m_isImporting || choice == readingLanguageChoice())
        return;
    // The default choice is stored as no override at all, so both forms read back the same.
    if (choice == ReadingLanguageChoice())
        languageOverride.reset();
    else
        languageOverride = choice;
    // Logged only for an accepted change, so a test can tell it from an ignored request, which
    // leaves just the "language" entry.
    calls << QStringLiteral("reload");
    Q_EMIT readingLanguageChoiceChanged();
}

void FakeSettingsStore::setAppearance(AppAppearance value)
{
    calls << QStringLiteral("appearance ") + rawValue(value);
    if (value == m_appearance)
        return;
    m_appearance = value;
    Q_EMIT appearanceChanged();
}

void FakeSettingsStore::setReaderFollowsSpokenLine(bool value)
{
    calls << QStringLiteral("follows %1").arg(value);
    if (value == m_follows)
        return;
    m_follows = value;
    Q_EMIT readerFollowsSpokenLineChanged();
}

void FakeSettingsStore::setMessage(const std::optional<QString>& value)
{
    if (value == m_message)
        return;
    m_message = value;
    Q_EMIT messageChanged();
}

void FakeSettingsStore::resetReadingHistory()
{
    calls << QStringLiteral("reset");
    // Closing the book also drops its language override, since the second argument defaults to
    // none.
    setActiveDocument(false);
    setMessage(resetOutcome);
}

void FakeSettingsStore::deliverIncludedBooks()
{
    calls << QStringLiteral("deliver");
    setIsImporting(true);
}

void FakeSettingsStore::setActiveDocument(bool open, const std::optional<ReadingLanguageChoice>& overrideChoice)
{
    // Taken before either input changes. Closing a book with a non-default override therefore
    // sends both signals, while closing one without an override sends only activeDocumentChanged.
    const ReadingLanguageChoice before = readingLanguageChoice();
    languageOverride = overrideChoice;
    if (open != m_hasActiveDocument) {
        m_hasActiveDocument = open;
        Q_EMIT activeDocumentChanged();
    }
    if (readingLanguageChoice() != before)
        Q_EMIT readingLanguageChoiceChanged();
}

void FakeSettingsStore::setIsImporting(bool value)
{
    if (value == m_isImporting)
        return;
    m_isImporting = value;
    Q_EMIT isImportingChanged();
}

void FakeSettingsStore::setDocumentCount(qsizetype value)
{
    if (value == m_documentCount)
        return;
    m_documentCount = value;
    Q_EMIT documentsChanged();
}

void FakeSettingsStore::finishDelivery(qsizetype added)
{
    // The count rises before importing ends, so an isImportingChanged listener reads the new
    // total. Adding 0 ends the delivery without a documentsChanged signal.
    setDocumentCount(m_documentCount + added);
    setIsImporting(false);
}

} // namespace lumavoce
