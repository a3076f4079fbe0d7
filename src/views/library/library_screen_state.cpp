#include "views/library/library_screen_state.h"

#include "library/model/document_record.h"
#include "library/order/library_order.h"
#include "views/library/library_screen_store.h"
#include "views/library/library_texts.h"

#include <QFileInfo>
#include <QTimer>

namespace lumavoce {

LibraryScreenState::LibraryScreenState(LibraryScreenStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&store, &LibraryScreenStore::activeDocumentChanged, this, &LibraryScreenState::activeDocumentDidChange);
    connect(&store, &LibraryScreenStore::isImportingChanged, this, &LibraryScreenState::importingDidChange);
    connect(&store, &LibraryScreenStore::librarySortOrderChanged, this, [this] {
        resetDragState();
        Q_EMIT changed();
    });
    for (const auto signal : {&LibraryScreenStore::documentsChanged, &LibraryScreenStore::playerChanged,
                              &LibraryScreenStore::importStatusChanged, &LibraryScreenStore::messageChanged,
                              &LibraryScreenStore::showsReaderChanged, &LibraryScreenStore::showsLibraryImporterChanged,
                              &LibraryScreenStore::showsLibrarySettingsChanged})
        connect(&store, signal, this, &LibraryScreenState::changed);
}

void LibraryScreenState::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    resetDragState();
    Q_EMIT changed();
}

void LibraryScreenState::setSidebarSelection(const std::optional<DesktopLibraryDestination>& destination)
{
    if (destination == m_sidebarSelection)
        return;
    m_sidebarSelection = destination;
    if (destination && destination->kind == DesktopLibraryDestination::Kind::currentBook) {
        if (DocumentRecord* active = m_store.activeDocument()) {
            setSelection(active->id());
            m_store.setShowsReader(true);
        }
    } else if (destination) {
        showCategory(destination->category);
    }
    Q_EMIT changed();
}

void LibraryScreenState::setSelection(const std::optional<QUuid>& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    selectionDidChange();
    Q_EMIT changed();
}

void LibraryScreenState::selectionDidChange()
{
    if (m_pendingListenID != m_selection)
        m_pendingListenID.reset();
    if (!m_selection)
        return;
    DocumentRecord* selected = record(*m_selection);
    if (!selected)
        return;
    if (selected == m_store.activeDocument() && m_store.hasPlan()) {
        m_sidebarSelection = DesktopLibraryDestination::currentBook();
        m_store.setShowsReader(true);
    } else {
        m_store.preparePlayback(*selected);
    }
}

void LibraryScreenState::activeDocumentDidChange()
{
    DocumentRecord* active = m_store.activeDocument();
    if (active && m_selection && active->id() == *m_selection)
        m_sidebarSelection = DesktopLibraryDestination::currentBook();
    Q_EMIT changed();
}

void LibraryScreenState::importingDidChange()
{
    if (m_store.isImporting()) {
        resetDragState();
    } else if (m_pendingListenID) {
        const QUuid parked = *std::exchange(m_pendingListenID, std::nullopt);
        DocumentRecord* parkedRecord = record(parked);
        if (m_selection == parked && parkedRecord && !m_store.message())
            m_store.listen(*parkedRecord);
    }
    Q_EMIT changed();
}

void LibraryScreenState::setPendingDelete(DocumentRecord* record)
{
    if (record == m_pendingDelete)
        return;
    m_pendingDelete = record;
    Q_EMIT changed();
}

void LibraryScreenState::setConfirmsDiscardedImports(bool value)
{
    if (value == m_confirmsDiscardedImports)
        return;
    m_confirmsDiscardedImports = value;
    Q_EMIT changed();
}

void LibraryScreenState::setShowsReadingChecks(bool value)
{
    if (value == m_showsReadingChecks)
        return;
    m_showsReadingChecks = value;
    Q_EMIT changed();
}

void LibraryScreenState::setTargeted(bool value)
{
    if (value == m_isTargeted)
        return;
    m_isTargeted = value;
    Q_EMIT changed();
}

QList<DocumentRecord*> LibraryScreenState::visibleDocuments() const
{
    QList<DocumentRecord*> visible;
    const QList<DocumentRecord*> ordered =
        filteredSortedLibrary(m_store.documents(), m_store.librarySortOrder(), m_query, m_store.libraryManualOrder());
    for (DocumentRecord* record : ordered)
        if (categoryIncludes(m_category, *record))
            visible.append(record);
    return visible;
}

DocumentRecord* LibraryScreenState::record(const QUuid& id) const
{
    for (DocumentRecord* record : m_store.documents())
        if (record->id() == id)
            return record;
    return nullptr;
}

bool LibraryScreenState::showsNowListening() const
{
    return m_store.activeDocument() && m_store.hasPlan();
}

bool LibraryScreenState::showsPlaybackBar() const
{
    return m_store.hasPlan();
}

bool LibraryScreenState::showsReaderFace() const
{
    return m_selection.has_value() && m_store.showsReader();
}

void LibraryScreenState::showCategory(DesktopLibraryCategory category)
{
    const bool categoryChanged = category != m_category;
    m_category = category;
    m_sidebarSelection = DesktopLibraryDestination::of(category);
    if (m_selection) {
        m_selection.reset();
        selectionDidChange();
    }
    m_store.setShowsReader(false);
    if (categoryChanged)
        resetDragState();
    Q_EMIT changed();
}

void LibraryScreenState::listen(DocumentRecord& record)
{
    setSelection(record.id());
    if (m_store.isImporting()) {
        m_pendingListenID = record.id();
        return;
    }
    m_pendingListenID.reset();
    m_store.listen(record);
}

void LibraryScreenState::resetDragState()
{
    if (!m_dragSession && !m_dropTargetID)
        return;
    m_dragSession.reset();
    m_dropTargetID.reset();
    Q_EMIT dragStateChanged();
}

void LibraryScreenState::handleCommand(const QString& name)
{
    if (name == showLibraryCommand) {
        showCategory(m_category);
    } else if (name == searchLibraryCommand) {
        showCategory(m_category);
        Q_EMIT searchFocusRequested();
    } else if (name == showReadingChecksCommand) {
        setShowsReadingChecks(true);
    }
}

void LibraryScreenState::screenShown()
{
    m_store.checkForUpdatesIfDue();
}

void LibraryScreenState::screenHidden()
{
    resetDragState();
}

bool LibraryScreenState::cardsEnabled() const
{
    return !m_store.isImporting();
}

void LibraryScreenState::cardClicked(DocumentRecord& record)
{
    if (cardsEnabled())
        setSelection(record.id());
}

void LibraryScreenState::cardDoubleClicked(DocumentRecord& record)
{
    if (cardsEnabled())
        listen(record);
}

void LibraryScreenState::moveDocumentBy(DocumentRecord& record, int offset)
{
    if (m_store.isImporting())
        return;
    QList<QUuid> ids;
    for (DocumentRecord* visible : visibleDocuments())
        ids.append(visible->id());
    const qsizetype index = ids.indexOf(record.id());
    if (index < 0)
        return;
    const qsizetype target = index + offset;
    if (target < 0 || target >= ids.size())
        return;
    moveDocument(record.id(), ids[target]);
}

void LibraryScreenState::moveDocument(const QUuid& moved, const QUuid& target)
{
    if (m_store.isImporting())
        return;
    QList<QUuid> full;
    for (DocumentRecord* record : filteredSortedLibrary(m_store.documents(), m_store.librarySortOrder(), QString(),
                                                        m_store.libraryManualOrder()))
        full.append(record->id());
    QList<QUuid> visible;
    for (DocumentRecord* record : visibleDocuments())
        visible.append(record->id());
    m_store.setLibraryManualOrder(reorderedDocumentIDs(moved, target, visible, full));
    m_store.setLibrarySortOrder(LibrarySortOrder::manual);
    Q_EMIT changed();
}

DesktopLibraryDragSession LibraryScreenState::startDrag(const QUuid& documentID)
{
    m_dragSession = DesktopLibraryDragSession::start(documentID);
    m_dropTargetID.reset();
    Q_EMIT dragStateChanged();
    return *m_dragSession;
}

DesktopLibraryReorderDropDelegate LibraryScreenState::dropDelegate(const QUuid& documentID)
{
    DesktopLibraryReorderDropDelegate delegate;
    delegate.documentID = documentID;
    QPointer<LibraryScreenState> self(this);
    delegate.session = [self]() -> std::optional<DesktopLibraryDragSession> {
        return self ? self->m_dragSession : std::nullopt;
    };
    delegate.enabled = !m_store.isImporting() && visibleDocuments().size() > 1;
    delegate.targeted = [self, documentID](bool targeted) {
        if (!self)
            return;
        if (targeted) {
            self->m_dropTargetID = documentID;
        } else if (self->m_dropTargetID == documentID) {
            self->m_dropTargetID.reset();
        } else {
            return;
        }
        Q_EMIT self->dragStateChanged();
    };
    delegate.dropped = [self, documentID](const DesktopLibraryDragSession& payload) {
        if (!self || self->m_dragSession != payload)
            return;
        self->moveDocument(payload.documentID, documentID);
        self->m_dragSession.reset();
        self->m_dropTargetID.reset();
        Q_EMIT self->dragStateChanged();
    };
    return delegate;
}

void LibraryScreenState::confirmRemoval()
{
    QPointer<DocumentRecord> record = m_pendingDelete;
    if (record) {
        if (m_selection == record->id())
            setSelection(std::nullopt);
        // Whether the store is busy is read when the task runs, not now.
        QPointer<LibraryScreenState> self(this);
        QTimer::singleShot(0, this, [self, record] {
            if (!self || !record)
                return;
            if (self->m_store.isImporting())
                self->m_store.setMessage(removeWhileImportingMessage);
            else
                self->m_store.removeDocument(*record);
        });
    }
    setPendingDelete(nullptr);
}

void LibraryScreenState::confirmDiscardImports()
{
    setConfirmsDiscardedImports(false);
    m_store.discardFailedImports();
}

void LibraryScreenState::dismissMessage()
{
    m_store.setMessage(std::nullopt);
}

void LibraryScreenState::requestImport()
{
    if (!m_store.showsLibraryImporter())
        m_store.setShowsLibraryImporter(true);
}

void LibraryScreenState::pickerClosed(const QList<QUrl>& chosen)
{
    m_store.setShowsLibraryImporter(false);
    if (!chosen.isEmpty())
        m_store.importFiles(chosen);
}

bool LibraryScreenState::isImportableFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return extension == QLatin1String("pdf") || extension == QLatin1String("epub");
}

bool LibraryScreenState::handleFileDrop(const QList<QUrl>& urls)
{
    QList<QUrl> accepted;
    for (const QUrl& url : urls)
        if (isImportableFile(url))
            accepted.append(url);
    if (accepted.isEmpty())
        return false;
    m_store.importFiles(accepted);
    return true;
}

} // namespace lumavoce
