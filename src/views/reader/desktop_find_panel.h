#pragma once

// The find panel: a strip under the reader's toolbar with the search field ("Find in this
// book"), the match count and a close button, and under them the first that applies of: the
// result rows (at most 180 px high), "Searching…", the status text ("No matches in this book." or
// "Search could not finish. Try again."), or nothing. It keeps the search task keyed by the
// request made from the reader's state and the store, and leaves opening a result and closing to
// the reader screen through its callbacks.
//
// GUI thread only.

#include "views/reader/desktop_find_search.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace lumavoce {

class DesktopFindResultModel;
struct DesktopReaderView;
class StoreModel;

class DesktopFindPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumListHeight = 180;

    // `state` is the reader screen's (search, showSearch, searchFocused read; results, searching,
    // searchFailed written by the search); it and `store` must outlive the panel.
    DesktopFindPanel(DesktopReaderView& state, StoreModel& store, QWidget* parent = nullptr);
    ~DesktopFindPanel() override;

    // Makes the request anew from the state and the store (a new run when it changed) and
    // redraws. The screen calls it after changing the field's text or showSearch.
    void refresh();
    DesktopBookSearchRequest currentRequest() const;

    DesktopFindSearch& search() { return *m_search; }
    QLineEdit* field() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* closeButton() const { return m_close; }
    QListView* resultList() const { return m_list; }
    QWidget* searchingRow() const { return m_searching; }
    QLabel* statusLabel() const { return m_status; }
    const DesktopFindResultModel& resultModel() const { return *m_model; }

    // The field's text changed (the screen keeps it in its state).
    std::function<void(const QString&)> onTextChanged;
    // The close button.
    std::function<void()> onClose;
    // A result row was chosen.
    std::function<void(const ReaderBookSearchMatch&)> onOpenResult;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void fitListHeight();
    void applyColors();

    DesktopReaderView& m_state;
    StoreModel& m_store;
    std::unique_ptr<DesktopFindSearch> m_search;
    DesktopFindResultModel* m_model = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_close = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_searching = nullptr;
    QLabel* m_searchingText = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace lumavoce
