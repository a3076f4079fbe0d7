#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace lumavoce {

class CoverSource;
class LibraryFilePicker;
class LibraryScreenState;
class LibraryScreenStore;
class LibraryShelf;
class LibrarySidebar;

// The library window's one screen: the sidebar, the shelf or the reader, the playback bar
// while the player holds a plan, the toolbar, the dialogs and the file drop.
class DesktopLibraryView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 210;
    static constexpr int sidebarInitialWidth = 235;
    static constexpr int sidebarMaximumWidth = 285;

    // `covers` null: the shared cover loader; `picker` null: the platform's file dialog.
    DesktopLibraryView(LibraryScreenStore& store, CoverSource* covers = nullptr,
                       std::unique_ptr<LibraryFilePicker> picker = nullptr, QWidget* parent = nullptr);
    ~DesktopLibraryView() override;

    LibraryScreenState& state() const { return *m_state; }
    LibrarySidebar& sidebar() const { return *m_sidebar; }
    LibraryShelf& shelf() const { return *m_shelf; }

    // The views of other screens, placed in their slots (placeholders until then).
    void setReaderView(QWidget* reader);
    void setPlaybackBar(QWidget* bar);
    void setNewsBanner(QWidget* banner);
    // Makes the reading-checks sheet (a dialog over `parent`) when it is asked for; without one
    // a plain placeholder dialog stands in.
    void setReadingChecksFactory(std::function<QDialog*(QWidget* parent)> factory);

    // A menu command of the application ("LumavoceDesktop.ShowLibrary", ...).
    void handleCommand(const QString& name);

    QMessageBox* messageAlert() const { return m_messageAlert; }
    QMessageBox* removalConfirmation() const { return m_removalConfirmation; }
    QMessageBox* discardConfirmation() const { return m_discardConfirmation; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool windowIsOnScreen() const;
    QWidget* buildToolbar();
    void refreshDialogs();
    void refreshPicker();
    void refreshColors();

    std::unique_ptr<LibraryScreenState> m_state;
    std::unique_ptr<LibraryFilePicker> m_picker;
    QSplitter* m_splitter = nullptr;
    LibrarySidebar* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_shelfScroll = nullptr;
    LibraryShelf* m_shelf = nullptr;
    QWidget* m_readerSlot = nullptr;
    QWidget* m_reader = nullptr;
    QWidget* m_barSlot = nullptr;
    QWidget* m_bar = nullptr;
    QProgressBar* m_busy = nullptr;
    QToolButton* m_libraryButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QWidget* m_dropOutline = nullptr;
    QPointer<QMessageBox> m_messageAlert;
    QPointer<QMessageBox> m_removalConfirmation;
    QPointer<QMessageBox> m_discardConfirmation;
    QPointer<QWidget> m_readingChecks;
    std::function<QDialog*(QWidget*)> m_readingChecksFactory;
    bool m_refreshing = false;
};

} // namespace lumavoce
