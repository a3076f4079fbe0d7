#include "app/wiring/app_store_library_access.h"

#include "library/store/app_store.h"
#include "playback/continuous_player.h"

namespace lumavoce {

AppStoreLibraryAccess::AppStoreLibraryAccess(AppStore& store, AppStoreLibraryActions actions, QObject* parent)
    : LibraryScreenStore(parent)
    , m_store(store)
    , m_actions(std::move(actions))
{
    connect(&store, &AppStore::documentsChanged, this, &LibraryScreenStore::documentsChanged);
    connect(&store, &AppStore::libraryManualOrderChanged, this, &LibraryScreenStore::documentsChanged);
    connect(&store, &AppStore::activeDocumentChanged, this, &LibraryScreenStore::activeDocumentChanged);
    connect(&store, &AppStore::isImportingChanged, this, &LibraryScreenStore::isImportingChanged);
    connect(&store, &AppStore::importProgressChanged, this, &LibraryScreenStore::importStatusChanged);
    connect(&store, &AppStore::importResultsChanged, this, &LibraryScreenStore::importStatusChanged);
    connect(&store, &AppStore::messageChanged, this, &LibraryScreenStore::messageChanged);
    connect(&store, &AppStore::showsReaderChanged, this, &LibraryScreenStore::showsReaderChanged);
    connect(&store, &AppStore::showsLibraryImporterChanged, this, &LibraryScreenStore::showsLibraryImporterChanged);
    connect(&store, &AppStore::showsLibrarySettingsChanged, this, &LibraryScreenStore::showsLibrarySettingsChanged);
    connect(&store, &AppStore::librarySortOrderChanged, this, &LibraryScreenStore::librarySortOrderChanged);
    connect(&store.player(), &ContinuousPlayer::planChanged, this, &LibraryScreenStore::playerChanged);
    connect(&store.player(), &ContinuousPlayer::stateChanged, this, &LibraryScreenStore::playerChanged);
}

QList<DocumentRecord*> AppStoreLibraryAccess::documents() const
{
    return m_store.documents();
}

DocumentRecord* AppStoreLibraryAccess::activeDocument() const
{
    return m_store.activeDocument();
}

std::optional<QUuid> AppStoreLibraryAccess::planDocumentID() const
{
    const auto& plan = m_store.player().plan();
    return plan ? std::optional<QUuid>(plan->documentID) : std::nullopt;
}

PlaybackState AppStoreLibraryAccess::playbackState() const
{
    return m_store.player().state();
}

bool AppStoreLibraryAccess::isImporting() const
{
    return m_store.isImporting();
}

std::optional<DocumentImportProgress> AppStoreLibraryAccess::importProgress() const
{
    return m_store.importProgress();
}

QList<DocumentImportResult> AppStoreLibraryAccess::importResults() const
{
    return m_store.importResults();
}

std::optional<QString> AppStoreLibraryAccess::message() const
{
    return m_store.message();
}

void AppStoreLibraryAccess::setMessage(const std::optional<QString>& message)
{
    m_store.setMessage(message);
}

bool AppStoreLibraryAccess::showsReader() const
{
    return m_store.showsReader();
}

void AppStoreLibraryAccess::setShowsReader(bool shows)
{
    m_store.setShowsReader(shows);
}

bool AppStoreLibraryAccess::showsLibraryImporter() const
{
    return m_store.showsLibraryImporter();
}

void AppStoreLibraryAccess::setShowsLibraryImporter(bool shows)
{
    m_store.setShowsLibraryImporter(shows);
}

bool AppStoreLibraryAccess::showsLibrarySettings() const
{
    return m_store.showsLibrarySettings();
}

LibrarySortOrder AppStoreLibraryAccess::librarySortOrder() const
{
    return m_store.librarySortOrder();
}

void AppStoreLibraryAccess::setLibrarySortOrder(LibrarySortOrder order)
{
    m_store.setLibrarySortOrder(order);
}

QList<QUuid> AppStoreLibraryAccess::libraryManualOrder() const
{
    return m_store.libraryManualOrder();
}

void AppStoreLibraryAccess::setLibraryManualOrder(const QList<QUuid>& order)
{
    m_store.setLibraryManualOrder(order);
}

ManagedDocument AppStoreLibraryAccess::managedFile(const DocumentRecord& record) const
{
    return m_store.managedFileURL(record);
}

void AppStoreLibraryAccess::preparePlayback(DocumentRecord& record)
{
    if (m_actions.preparePlayback)
        m_actions.preparePlayback(record);
}

void AppStoreLibraryAccess::listen(DocumentRecord& record)
{
    if (m_actions.listen)
        m_actions.listen(record);
}

void AppStoreLibraryAccess::removeDocument(DocumentRecord& record)
{
    if (m_actions.removeDocument)
        m_actions.removeDocument(record);
}

void AppStoreLibraryAccess::importFiles(const QList<QUrl>& urls)
{
    if (m_actions.importFiles)
        m_actions.importFiles(urls);
}

void AppStoreLibraryAccess::retryFailedImports()
{
    if (m_actions.retryFailedImports)
        m_actions.retryFailedImports();
}

void AppStoreLibraryAccess::discardFailedImports()
{
    if (m_actions.discardFailedImports)
        m_actions.discardFailedImports();
}

void AppStoreLibraryAccess::checkForUpdatesIfDue()
{
    if (m_actions.checkForUpdatesIfDue)
        m_actions.checkForUpdatesIfDue();
}

void AppStoreLibraryAccess::openSettings()
{
    if (m_actions.openSettings)
        m_actions.openSettings();
}

} // namespace lumavoce
