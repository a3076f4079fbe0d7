#pragma once

#include "library/model/document_record.h"
#include "views/library/library_screen_store.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace lumavoce::testing {

// Holds its records and state in memory and records every operation asked of it.
class FakeLibraryStore final : public LibraryScreenStore {
    Q_OBJECT

public:
    FakeLibraryStore();
    ~FakeLibraryStore() override;

    // Adds a record; `fileName` decides the kind ("a.pdf", "b.EPUB"). Imported one minute apart.
    DocumentRecord& addBook(const QString& displayName, const QString& fileName, qint64 size = 1000,
                            std::optional<QString> author = std::nullopt, bool completed = false, QUuid id = {});
    // Where managed copies lie (a folder with "<lower-case id>.<ext>" files, or none at all).
    QString documentsFolder;

    QList<DocumentRecord*> documents() const override { return m_documents; }
    DocumentRecord* activeDocument() const override { return m_activeDocument; }
    std::optional<QUuid> planDocumentID() const override { return m_planDocumentID; }
    PlaybackState playbackState() const override { return m_playbackState; }
    bool isImporting() const override { return m_isImporting; }
    std::optional<DocumentImportProgress> importProgress() const override { return m_importProgress; }
    QList<DocumentImportResult> importResults() const override { return m_importResults; }
    std::optional<QString> message() const override { return m_message; }
    void setMessage(const std::optional<QString>& message) override;
    bool showsReader() const override { return m_showsReader; }
    void setShowsReader(bool shows) override;
    bool showsLibraryImporter() const override { return m_showsLibraryImporter; }
    void setShowsLibraryImporter(bool shows) override;
    bool showsLibrarySettings() const override { return m_showsLibrarySettings; }
    LibrarySortOrder librarySortOrder() const override { return m_sortOrder; }
    void setLibrarySortOrder(LibrarySortOrder order) override;
    QList<QUuid> libraryManualOrder() const override { return m_manualOrder; }
    void setLibraryManualOrder(const QList<QUuid>& order) override;
    ManagedDocument managedFile(const DocumentRecord& record) const override;

    void preparePlayback(DocumentRecord& record) override { prepared.append(record.id()); }
    void listen(DocumentRecord& record) override { listened.append(record.id()); }
    void removeDocument(DocumentRecord& record) override;
    void importFiles(const QList<QUrl>& urls) override;
    void retryFailedImports() override { ++retries; }
    void discardFailedImports() override { ++discards; }
    void checkForUpdatesIfDue() override { ++updateChecks; }
    void openSettings() override { ++settingsOpened; }

    // Test controls.
    void setActiveDocument(DocumentRecord* record);
    void setPlan(std::optional<QUuid> documentID, PlaybackState state = PlaybackState::paused);
    void setImporting(bool importing, std::optional<DocumentImportProgress> progress = std::nullopt);
    void setImportResults(const QList<DocumentImportResult>& results);
    void setShowsLibrarySettings(bool shows);

    QList<QUuid> prepared;
    QList<QUuid> listened;
    QList<QUuid> removed;
    QList<QList<QUrl>> imports;
    int retries = 0;
    int discards = 0;
    int updateChecks = 0;
    int settingsOpened = 0;
    int sortOrderWrites = 0;

private:
    std::vector<std::unique_ptr<DocumentRecord>> m_owned;
    QList<DocumentRecord*> m_documents;
    DocumentRecord* m_activeDocument = nullptr;
    std::optional<QUuid> m_planDocumentID;
    PlaybackState m_playbackState = PlaybackState::idle;
    bool m_isImporting = false;
    std::optional<DocumentImportProgress> m_importProgress;
    QList<DocumentImportResult> m_importResults;
    std::optional<QString> m_message;
    bool m_showsReader = false;
    bool m_showsLibraryImporter = false;
    bool m_showsLibrarySettings = false;
    LibrarySortOrder m_sortOrder = LibrarySortOrder::added;
    QList<QUuid> m_manualOrder;
};

} // namespace lumavoce::testing
