#include "support/views/fake_library_store.h"

#include <QDir>
#include <QFileInfo>

namespace lumavoce::testing {

FakeLibraryStore::FakeLibraryStore() = default;
FakeLibraryStore::~FakeLibraryStore() = default;

DocumentRecord& FakeLibraryStore::addBook(const QString& displayName, const QString& fileName, qint64 size,
                                          std::optional<QString> author, bool completed, QUuid id)
{
    const QDateTime importedAt =
        QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addSecs(60 * qint64(m_owned.size()));
    auto record = std::make_unique<DocumentRecord>(id.isNull() ? QUuid::createUuid() : id, displayName, fileName,
                                                   importedAt, size);
    record->setAuthor(author);
    record->setCompleted(completed);
    m_documents.append(record.get());
    m_owned.push_back(std::move(record));
    Q_EMIT documentsChanged();
    return *m_owned.back();
}

void FakeLibraryStore::setMessage(const std::optional<QString>& message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void FakeLibraryStore::setShowsReader(bool shows)
{
    if (shows == m_showsReader)
        return;
    m_showsReader = shows;
    Q_EMIT showsReaderChanged();
}

void FakeLibraryStore::setShowsLibraryImporter(bool shows)
{
    if (shows == m_showsLibraryImporter)
        return;
    m_showsLibraryImporter = shows;
    Q_EMIT showsLibraryImporterChanged();
}

void FakeLibraryStore::setLibrarySortOrder(LibrarySortOrder order)
{
    ++sortOrderWrites;
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    Q_EMIT librarySortOrderChanged();
}

void FakeLibraryStore::setLibraryManualOrder(const QList<QUuid>& order)
{
    m_manualOrder = order;
    Q_EMIT documentsChanged();
}

ManagedDocument FakeLibraryStore::managedFile(const DocumentRecord& record) const
{
    ManagedDocument document;
    document.id = record.id();
    document.displayName = record.displayName();
    const QString extension =
        record.filePath().toLower().endsWith(QLatin1String("epub")) ? QStringLiteral("epub") : QStringLiteral("pdf");
    document.localURL = QUrl::fromLocalFile(
        QDir(documentsFolder.isEmpty() ? QStringLiteral("/nonexistent") : documentsFolder)
            .filePath(record.id().toString(QUuid::WithoutBraces).toLower() + QLatin1Char('.') + extension));
    document.fileSizeBytes = record.fileSizeBytes();
    return document;
}

void FakeLibraryStore::removeDocument(DocumentRecord& record)
{
    removed.append(record.id());
    m_documents.removeAll(&record);
    if (m_activeDocument == &record)
        setActiveDocument(nullptr);
    Q_EMIT documentsChanged();
}

void FakeLibraryStore::importFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    if (urls.size() > 20) {
        setMessage(QStringLiteral("Add up to 20 files at a time. No files from this selection were imported."));
        return;
    }
    imports.append(urls);
}

void FakeLibraryStore::setActiveDocument(DocumentRecord* record)
{
    if (record == m_activeDocument)
        return;
    m_activeDocument = record;
    Q_EMIT activeDocumentChanged();
}

void FakeLibraryStore::setPlan(std::optional<QUuid> documentID, PlaybackState state)
{
    m_planDocumentID = documentID;
    m_playbackState = state;
    Q_EMIT playerChanged();
}

void FakeLibraryStore::setImporting(bool importing, std::optional<DocumentImportProgress> progress)
{
    m_importProgress = progress;
    Q_EMIT importStatusChanged();
    if (importing == m_isImporting)
        return;
    m_isImporting = importing;
    Q_EMIT isImportingChanged();
}

void FakeLibraryStore::setImportResults(const QList<DocumentImportResult>& results)
{
    m_importResults = results;
    Q_EMIT importStatusChanged();
}

void FakeLibraryStore::setShowsLibrarySettings(bool shows)
{
    m_showsLibrarySettings = shows;
    Q_EMIT showsLibrarySettingsChanged();
}

} // namespace lumavoce::testing
