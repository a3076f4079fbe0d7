#pragma once

#include "views/library/library_screen_store.h"

#include <functional>

namespace lumavoce {

class AppStore;

// Store operations the library screen calls that the application wires in (the import entry
// points, opening and listening, removal, the update check and the Settings window). An empty hook does nothing.
struct AppStoreLibraryActions {
    std::function<void(DocumentRecord&)> preparePlayback;
    std::function<void(DocumentRecord&)> listen;
    std::function<void(DocumentRecord&)> removeDocument;
    std::function<void(const QList<QUrl>&)> importFiles;
    std::function<void()> retryFailedImports;
    std::function<void()> discardFailedImports;
    std::function<void()> checkForUpdatesIfDue;
    std::function<void()> openSettings;
};

// The library screen's face over the application's store and its player.
class AppStoreLibraryAccess final : public LibraryScreenStore {
    Q_OBJECT

public:
    AppStoreLibraryAccess(AppStore& store, AppStoreLibraryActions actions, QObject* parent = nullptr);

    QList<DocumentRecord*> documents() const override;
    DocumentRecord* activeDocument() const override;
    std::optional<QUuid> planDocumentID() const override;
    PlaybackState playbackState() const override;
    bool isImporting() const override;
    std::optional<DocumentImportProgress> importProgress() const override;
    QList<DocumentImportResult> importResults() const override;
    std::optional<QString> message() const override;
    void setMessage(const std::optional<QString>& message) override;
    bool showsReader() const override;
    void setShowsReader(bool shows) override;
    bool showsLibraryImporter() const override;
    void setShowsLibraryImporter(bool shows) override;
    bool showsLibrarySettings() const override;
    LibrarySortOrder librarySortOrder() const override;
    void setLibrarySortOrder(LibrarySortOrder order) override;
    QList<QUuid> libraryManualOrder() const override;
    void setLibraryManualOrder(const QList<QUuid>& order) override;
    ManagedDocument managedFile(const DocumentRecord& record) const override;

    void preparePlayback(DocumentRecord& record) override;
    void listen(DocumentRecord& record) override;
    void removeDocument(DocumentRecord& record) override;
    void importFiles(const QList<QUrl>& urls) override;
    void retryFailedImports() override;
    void discardFailedImports() override;
    void checkForUpdatesIfDue() override;
    void openSettings() override;

private:
    AppStore& m_store;
    AppStoreLibraryActions m_actions;
};

} // namespace lumavoce
