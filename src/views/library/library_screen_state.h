#pragma once

#include "library/model/document_record.h"
#include "views/library/library_category.h"
#include "views/library/library_drag_session.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumavoce {

class LibraryScreenStore;

// The library screen's own state and rules, without widgets: which category and search the
// shelf shows, which book is selected for reading, the parked listen request, the removal and
// dismissal confirmations, the card drag in progress and the file drop. The widgets bind to it
// and call it; it talks to the store. GUI thread only.
class LibraryScreenState final : public QObject {
    Q_OBJECT

public:
    inline static const QString showLibraryCommand = QStringLiteral("LumavoceDesktop.ShowLibrary");
    inline static const QString searchLibraryCommand = QStringLiteral("LumavoceDesktop.SearchLibrary");
    inline static const QString showReadingChecksCommand = QStringLiteral("LumavoceDesktop.ShowReadingChecks");

    explicit LibraryScreenState(LibraryScreenStore& store, QObject* parent = nullptr);

    LibraryScreenStore& store() const { return m_store; }

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    DesktopLibraryCategory category() const { return m_category; }
    const std::optional<DesktopLibraryDestination>& sidebarSelection() const { return m_sidebarSelection; }
    void setSidebarSelection(const std::optional<DesktopLibraryDestination>& destination);
    const std::optional<QUuid>& selection() const { return m_selection; }
    void setSelection(const std::optional<QUuid>& selection);
    const std::optional<QUuid>& pendingListenID() const { return m_pendingListenID; }
    DocumentRecord* pendingDelete() const { return m_pendingDelete; }
    void setPendingDelete(DocumentRecord* record);
    bool confirmsDiscardedImports() const { return m_confirmsDiscardedImports; }
    void setConfirmsDiscardedImports(bool value);
    bool showsReadingChecks() const { return m_showsReadingChecks; }
    void setShowsReadingChecks(bool value);
    bool isTargeted() const { return m_isTargeted; }
    void setTargeted(bool value);
    const std::optional<DesktopLibraryDragSession>& dragSession() const { return m_dragSession; }
    const std::optional<QUuid>& dropTargetID() const { return m_dropTargetID; }

    // The shelf's books: the store's order and search, then the category.
    QList<DocumentRecord*> visibleDocuments() const;
    DocumentRecord* record(const QUuid& id) const;
    // The "Now listening" row: an active book while the player holds a plan.
    bool showsNowListening() const;
    bool showsPlaybackBar() const;
    // The detail column shows the reader rather than the shelf.
    bool showsReaderFace() const;

    void showCategory(DesktopLibraryCategory category);
    void listen(DocumentRecord& record);
    void resetDragState();
    // A menu command of the application ("LumavoceDesktop.ShowLibrary", ...).
    void handleCommand(const QString& name);
    // The screen became visible.
    void screenShown();
    void screenHidden();

    // Cards. Clicks and keys do nothing while the store is busy; the context menu's items guard
    // themselves.
    bool cardsEnabled() const;
    void cardClicked(DocumentRecord& record);
    void cardDoubleClicked(DocumentRecord& record);
    void moveDocumentBy(DocumentRecord& record, int offset);
    void moveDocument(const QUuid& moved, const QUuid& target);

    // Drags of cards.
    DesktopLibraryDragSession startDrag(const QUuid& documentID);
    DesktopLibraryReorderDropDelegate dropDelegate(const QUuid& documentID);

    // Removal and dismissal confirmations.
    void confirmRemoval();
    void confirmDiscardImports();
    void dismissMessage();

    // Toolbar, picker and drop.
    void requestImport();
    void pickerClosed(const QList<QUrl>& chosen);
    // Imports the PDF and EPUB files among local file URLs, in order; false when there is none.
    bool handleFileDrop(const QList<QUrl>& urls);
    static bool isImportableFile(const QUrl& url);

Q_SIGNALS:
    // Anything the widgets show changed.
    void changed();
    void dragStateChanged();
    void searchFocusRequested();

private:
    void selectionDidChange();
    void activeDocumentDidChange();
    void importingDidChange();

    LibraryScreenStore& m_store;
    QString m_query;
    std::optional<QUuid> m_selection;
    QPointer<DocumentRecord> m_pendingDelete;
    bool m_isTargeted = false;
    std::optional<QUuid> m_pendingListenID;
    DesktopLibraryCategory m_category = DesktopLibraryCategory::all;
    std::optional<DesktopLibraryDestination> m_sidebarSelection =
        DesktopLibraryDestination::of(DesktopLibraryCategory::all);
    std::optional<DesktopLibraryDragSession> m_dragSession;
    std::optional<QUuid> m_dropTargetID;
    bool m_confirmsDiscardedImports = false;
    bool m_showsReadingChecks = false;
};

} // namespace lumavoce
