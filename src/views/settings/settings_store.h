#pragma once

// What the settings screen reads of the library store and what it asks of it, and nothing
// more: the screen holds a SettingsStore, so tests and screenshots can give it a fake. Every
// signal fires only on a real change. The store persists every setting itself; the screen never
// writes preferences.
//
// GUI thread only.

#include "documents/language/reading_language.h"
#include "library/appearance/app_appearance.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace lumavoce {

class SettingsStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString preferredVoiceID() const = 0;
    // The store accepts only the built-in voice's identifier and ignores any other.
    virtual void setPreferredNeuralVoice(const QString& voiceID) = 0;

    virtual bool hasActiveDocument() const = 0;
    // The open book's choice: automatic without a book or an override.
    virtual ReadingLanguageChoice readingLanguageChoice() const = 0;
    // Ignored without a book, while importing, or when the choice is the current one.
    virtual void setReadingLanguageChoice(ReadingLanguageChoice choice) = 0;

    virtual AppAppearance appearance() const = 0;
    virtual void setAppearance(AppAppearance value) = 0;
    virtual bool readerFollowsSpokenLine() const = 0;
    virtual void setReaderFollowsSpokenLine(bool value) = 0;

    virtual qsizetype documentCount() const = 0;
    virtual bool isImporting() const = 0;
    virtual std::optional<QString> message() const = 0;
    virtual void setMessage(const std::optional<QString>& value) = 0;

    // Completes before returning and leaves its outcome in message().
    virtual void resetReadingHistory() = 0;
    // Starts the delivery of the starter books, as asked for by the user (not automatic).
    virtual void deliverIncludedBooks() = 0;

    // The optional language packs, in the store's order.
    virtual QList<OptionalLanguagePackDefinition> languagePacks() const = 0;

Q_SIGNALS:
    void preferredVoiceIDChanged();
    void activeDocumentChanged();
    // The open book's choice may have changed (a new book, or its override).
    void readingLanguageChoiceChanged();
    void appearanceChanged();
    void readerFollowsSpokenLineChanged();
    void documentsChanged();
    void isImportingChanged();
    void messageChanged();
};

} // namespace lumavoce
