#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace lumavoce {

class CoverSource;
class DesktopCoverView;
class LibraryScreenState;

// The library's sidebar: the search field, the four categories under "Library", and the
// "Now listening" row while the player holds the active book.
class LibrarySidebar final : public QWidget {
    Q_OBJECT

public:
    LibrarySidebar(LibraryScreenState& state, CoverSource* covers, QWidget* parent = nullptr);

    QLineEdit& searchField() const { return *m_search; }
    QListWidget& list() const { return *m_list; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildIcons();
    void selectionChanged();

    LibraryScreenState& m_state;
    QLineEdit* m_search;
    QListWidget* m_list;
    QListWidgetItem* m_nowListeningHeader = nullptr;
    QListWidgetItem* m_nowListeningItem = nullptr;
    QWidget* m_nowListeningRow = nullptr;
    DesktopCoverView* m_nowListeningCover = nullptr;
    QLabel* m_nowListeningTitle = nullptr;
    QLabel* m_nowListeningState = nullptr;
    bool m_updating = false;
};

} // namespace lumavoce
