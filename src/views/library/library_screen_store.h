#pragma once

#include "documents/managed_document.h"
#include "library/order/library_sort_order.h"
#include "library/store/imports/import_state.h"
#include "playback/playback_state.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumavoce {

class DocumentRecord;

// What the library screen reads and asks of the application state: a narrow face over the
// store and its player, so the screen can be tested and photographed over a fake. The real
// one is AppStoreLibraryAccess. GUI thread only.
class LibraryScreenStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~LibraryScreenStore() override = default;

    virtual QList<DocumentRecord*> documents() const = 0;
    virtual DocumentRecord* activeDocument() const = 0;
    // The document of the player's reading plan; none without a plan.
    virtual std::optional<QUuid> planDocumentID() const = 0;
    virtual PlaybackState playbackState() const = 0;
    virtual bool isImporting() const = 0;
    virtual std::optional<DocumentImportProgress> importProgress() const = 0;
    virtual QList<DocumentImportResult> importResults() const = 0;
    virtual std::optional<QString> message() const = 0;
    virtual void setMessage(const std::optional<QString>& message) = 0;
    virtual bool showsReader() const = 0;
    virtual void setShowsReader(bool shows) = 0;
    virtual bool showsLibraryImporter() const = 0;
    virtual void setShowsLibraryImporter(bool shows) = 0;
    virtual bool showsLibrarySettings() const = 0;
    virtual LibrarySortOrder librarySortOrder() const = 0;
    virtual void setLibrarySortOrder(LibrarySortOrder order) = 0;
    virtual QList<QUuid> libraryManualOrder() const = 0;
    virtual void setLibraryManualOrder(const QList<QUuid>& order) = 0;
    // Where a record's managed copy lies.
    virtual ManagedDocument managedFile(const DocumentRecord& record) const = 0;

    // Operations of the store.
    virtual void preparePlayback(DocumentRecord& record) = 0;
    virtual void listen(DocumentRecord& record) = 0;
    virtual void removeDocument(DocumentRecord& record) = 0;
    virtual void importFiles(const QList<QUrl>& urls) = 0;
    virtual void retryFailedImports() = 0;
    virtual void discardFailedImports() = 0;
    virtual void checkForUpdatesIfDue() = 0;
    virtual void openSettings() = 0;

    bool hasPlan() const { return planDocumentID().has_value(); }

Q_SIGNALS:
    void documentsChanged();
    void activeDocumentChanged();
    void playerChanged();
    void isImportingChanged();
    void importStatusChanged();
    void messageChanged();
    void showsReaderChanged();
    void showsLibraryImporterChanged();
    void showsLibrarySettingsChanged();
    void librarySortOrderChanged();
};

} // namespace lumavoce
