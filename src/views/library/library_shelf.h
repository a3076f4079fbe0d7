#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace lumavoce {

class CoverSource;
class LibraryGridModel;
class LibraryGridView;
class LibraryScreenState;

// The shelf's content: the news banner slot, the header with "Library", the book count and the
// "Sort" picker, the import progress, the failed-imports panel, and the grid or the empty state;
// 24 px apart inside 36 px margins.
class LibraryShelf final : public QWidget {
    Q_OBJECT

public:
    static constexpr int margin = 36;
    static constexpr int spacing = 24;

    LibraryShelf(LibraryScreenState& state, CoverSource* covers, QWidget* parent = nullptr);

    LibraryGridView& grid() const { return *m_grid; }
    LibraryGridModel& gridModel() const { return *m_model; }
    QComboBox& sortPicker() const { return *m_sort; }
    QWidget& failedImportsPanel() const { return *m_failedPanel; }
    // The failed files, one line each: the file name, ": " and the reason.
    QLabel& failedImportList() const { return *m_failures; }
    QWidget& emptyState() const { return *m_empty; }
    QWidget& importProgress() const { return *m_progress; }
    // The release channel's news banner; shown only while nothing plays or prepares and
    // neither the picker nor the settings are shown, and only while it has something to show
    // (it hides itself otherwise).
    void setNewsBanner(QWidget* banner);
    bool showsNewsBanner() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshColors();
    void refreshBannerSlot();

    LibraryScreenState& m_state;
    QVBoxLayout* m_layout;
    QWidget* m_bannerSlot;
    QWidget* m_banner = nullptr;
    QLabel* m_count;
    QComboBox* m_sort;
    QWidget* m_progress;
    QLabel* m_progressText;
    QWidget* m_failedPanel;
    QLabel* m_failedIcon;
    QLabel* m_failures;
    LibraryGridModel* m_model;
    LibraryGridView* m_grid;
    QWidget* m_empty;
    QLabel* m_emptySymbol;
    QLabel* m_emptyTitle;
    QLabel* m_emptyDescription;
    QString m_emptySymbolName;
};

} // namespace lumavoce
