#pragma once

// A SettingsStore of plain fields, for tests and screenshots. It behaves like the store where the
// screen can see it: only the built-in voice is accepted; the book language is ignored without a
// book, while importing and when unchanged; a reset leaves `resetOutcome` in message(); a
// delivery raises isImporting until finishDelivery(). Signals fire only on a change; the calls
// received are recorded in `calls`.

#include "views/settings/settings_store.h"

#include <QStringList>

namespace lumavoce {

class FakeSettingsStore final : public SettingsStore {
    Q_OBJECT

public:
    explicit FakeSettingsStore(QObject* parent = nullptr);

    QString preferredVoiceID() const override { return m_voiceID; }
    void setPreferredNeuralVoice(const QString& voiceID) override;
    bool hasActiveDocument() const override { return m_hasActiveDocument; }
    ReadingLanguageChoice readingLanguageChoice() const override;
    void setReadingLanguageChoice(ReadingLanguageChoice choice) override;
    AppAppearance appearance() const override { return m_appearance; }
    void setAppearance(AppAppearance value) override;
    bool readerFollowsSpokenLine() const override { return m_follows; }
    void setReaderFollowsSpokenLine(bool value) override;
    qsizetype documentCount() const override { return m_documentCount; }
    bool isImporting() const override { return m_isImporting; }
    std::optional<QString> message() const override { return m_message; }
    void setMessage(const std::optional<QString>& value) override;
    void resetReadingHistory() override;
    void deliverIncludedBooks() override;
    QList<OptionalLanguagePackDefinition> languagePacks() const override { return packs; }

    // Opens or closes a book (its override kept by identity, as the store keeps it per book).
    void setActiveDocument(bool open, const std::optional<ReadingLanguageChoice>& overrideChoice = std::nullopt);
    void setIsImporting(bool value);
    void setDocumentCount(qsizetype value);
    // Ends a delivery started by deliverIncludedBooks, adding `added` books.
    void finishDelivery(qsizetype added);

    // The override of the open book; none for automatic.
    std::optional<ReadingLanguageChoice> languageOverride;
    QString resetOutcome = QStringLiteral(
        "Reading caches and all reading history cleared. Every file will open as unread. Your documents and app "
        "settings are unchanged.");
    QList<OptionalLanguagePackDefinition> packs;
    QStringList calls;

private:
    QString m_voiceID;
    bool m_hasActiveDocument = false;
    AppAppearance m_appearance = AppAppearance::system;
    bool m_follows = true;
    qsizetype m_documentCount = 0;
    bool m_isImporting = false;
    std::optional<QString> m_message;
};

} // namespace lumavoce
