#pragma once

// The SettingsStore of the real AppStore: reads and writes pass through and the store's change
// signals are forwarded.

#include "views/settings/settings_store.h"

#include <QPointer>

namespace lumavoce {

class AppStore;

class AppStoreSettings final : public SettingsStore {
    Q_OBJECT

public:
    // `store` must outlive the adapter.
    explicit AppStoreSettings(AppStore& store, QObject* parent = nullptr);

    QString preferredVoiceID() const override;
    void setPreferredNeuralVoice(const QString& voiceID) override;
    bool hasActiveDocument() const override;
    ReadingLanguageChoice readingLanguageChoice() const override;
    void setReadingLanguageChoice(ReadingLanguageChoice choice) override;
    AppAppearance appearance() const override;
    void setAppearance(AppAppearance value) override;
    bool readerFollowsSpokenLine() const override;
    void setReaderFollowsSpokenLine(bool value) override;
    qsizetype documentCount() const override;
    bool isImporting() const override;
    std::optional<QString> message() const override;
    void setMessage(const std::optional<QString>& value) override;
    void resetReadingHistory() override;
    void deliverIncludedBooks() override;
    QList<OptionalLanguagePackDefinition> languagePacks() const override;

private:
    QPointer<AppStore> m_store;
};

} // namespace lumavoce
