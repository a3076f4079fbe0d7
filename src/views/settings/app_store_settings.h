#pragma once

// The SettingsStore of the real AppStore: reads and writes pass through and the store's change
// signals are forwarded.
//
// The starter-book delivery is reached through `deliverIncludedBooks`, given by the shell; empty,
// the button starts nothing.

#include "views/settings/settings_store.h"

#include <QPointer>

#include <functional>

namespace lumavoce {

class AppStore;

class AppStoreSettings final : public SettingsStore {
    Q_OBJECT

public:
    // `store` must outlive the adapter.
    AppStoreSettings(AppStore& store, std::function<void(AppStore&)> deliverIncludedBooks, QObject* parent = nullptr);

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
    std::function<void(AppStore&)> m_deliverIncludedBooks;
};

} // namespace lumavoce
