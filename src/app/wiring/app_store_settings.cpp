#include "app/wiring/app_store_settings.h"

#include "library/store/app_store.h"
#include "packs/controller/optional_pack_install_controller.h"

namespace lumavoce {

AppStoreSettings::AppStoreSettings(AppStore& store, QObject* parent)
    : SettingsStore(parent)
    , m_store(&store)
{
    connect(&store, &AppStore::preferredVoiceIDChanged, this, &SettingsStore::preferredVoiceIDChanged);
    connect(&store, &AppStore::activeDocumentChanged, this, &SettingsStore::activeDocumentChanged);
    connect(&store, &AppStore::activeDocumentChanged, this, &SettingsStore::readingLanguageChoiceChanged);
    connect(&store, &AppStore::readingLanguageOverridesChanged, this, &SettingsStore::readingLanguageChoiceChanged);
    connect(&store, &AppStore::appearanceChanged, this, &SettingsStore::appearanceChanged);
    connect(&store, &AppStore::readerFollowsSpokenLineChanged, this, &SettingsStore::readerFollowsSpokenLineChanged);
    connect(&store, &AppStore::documentsChanged, this, &SettingsStore::documentsChanged);
    connect(&store, &AppStore::isImportingChanged, this, &SettingsStore::isImportingChanged);
    connect(&store, &AppStore::messageChanged, this, &SettingsStore::messageChanged);
}

QString AppStoreSettings::preferredVoiceID() const
{
    return m_store ? m_store->preferredVoiceID() : QString();
}

void AppStoreSettings::setPreferredNeuralVoice(const QString& voiceID)
{
    if (m_store)
        m_store->reading().setPreferredNeuralVoice(voiceID);
}

bool AppStoreSettings::hasActiveDocument() const
{
    return m_store && m_store->activeDocument() != nullptr;
}

ReadingLanguageChoice AppStoreSettings::readingLanguageChoice() const
{
    return m_store ? m_store->reading().readingLanguageChoice() : ReadingLanguageChoice();
}

void AppStoreSettings::setReadingLanguageChoice(ReadingLanguageChoice choice)
{
    if (m_store)
        m_store->reading().setReadingLanguageChoice(choice);
}

AppAppearance AppStoreSettings::appearance() const
{
    return m_store ? m_store->appearance() : AppAppearance::system;
}

void AppStoreSettings::setAppearance(AppAppearance value)
{
    if (m_store)
        m_store->setAppearance(value);
}

bool AppStoreSettings::readerFollowsSpokenLine() const
{
    return m_store && m_store->readerFollowsSpokenLine();
}

void AppStoreSettings::setReaderFollowsSpokenLine(bool value)
{
    if (m_store)
        m_store->setReaderFollowsSpokenLine(value);
}

qsizetype AppStoreSettings::documentCount() const
{
    return m_store ? m_store->documents().size() : 0;
}

bool AppStoreSettings::isImporting() const
{
    return m_store && m_store->isImporting();
}

std::optional<QString> AppStoreSettings::message() const
{
    return m_store ? m_store->message() : std::nullopt;
}

void AppStoreSettings::setMessage(const std::optional<QString>& value)
{
    if (m_store)
        m_store->setMessage(value);
}

void AppStoreSettings::resetReadingHistory()
{
    if (m_store)
        m_store->resetReadingHistory();
}

void AppStoreSettings::deliverIncludedBooks()
{
    // Asked for by the user: books delivered before are copied again.
    if (m_store)
        m_store->imports().deliverIncludedBooks(false);
}

QList<OptionalLanguagePackDefinition> AppStoreSettings::languagePacks() const
{
    QList<OptionalLanguagePackDefinition> packs;
    if (!m_store)
        return packs;
    for (const auto& service : m_store->languagePacks().controllers())
        if (OptionalPackInstallController* controller = service->controller())
            packs << controller->definition();
    return packs;
}

} // namespace lumavoce
