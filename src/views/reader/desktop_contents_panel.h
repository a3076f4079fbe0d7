#pragma once

// The contents popup: "Contents" over the book's chapters, one row each with its title (two
// lines at most), a check mark on the chapter being read aloud and its 1-based page number.
// A 330×420 popup attached to the reader's Contents button; a click elsewhere closes it. Its
// rows are drawn from the presentation and the player's segment index each time it is painted.
//
// GUI thread only.

#include "reader/presentation/reader_presentation.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;

namespace lumavoce {

// Whether the player's segment lies in the chapter (both ends included).
bool isCurrentChapter(const ReaderChapter& chapter, qint64 segmentIndex);

// The first block that shows the chapter's first segment or a later one; none when no block
// does.
std::optional<QString> chapterDestination(const ReaderPresentation& presentation, const ReaderChapter& chapter);

// "12": the page number a chapter row shows.
QString chapterPageText(const ReaderChapter& chapter);

class DesktopContentsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setPresentation(std::shared_ptr<const ReaderPresentation> presentation);
    void setSegmentIndex(qint64 index);
    qint64 segmentIndex() const { return m_segmentIndex; }
    // The chapter of a row, or none for a row outside the list.
    const ReaderChapter* chapter(const QModelIndex& index) const;
    // The rows marked current.
    QList<int> currentRows() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const ReaderPresentation> m_presentation;
    qint64 m_segmentIndex = 0;
};

class DesktopContentsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int verticalPadding = 7;
    static constexpr int titleLines = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The title's lines at `width` in the body font: at most two, the second ending in an ellipsis
    // after its last whole word when the title goes on.
    static QStringList titleLinesAt(const QString& title, int width);
};

class DesktopContentsPanel final : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize panelSize{330, 420};

    explicit DesktopContentsPanel(QWidget* parent = nullptr);
    ~DesktopContentsPanel() override;

    void setPresentation(std::shared_ptr<const ReaderPresentation> presentation);
    void setSegmentIndex(qint64 index);
    // Shows the popup with its top-left corner at `globalPosition`, kept on the screen.
    void popUp(const QPoint& globalPosition);

    DesktopContentsModel& model() { return *m_model; }
    QListView* list() const { return m_list; }
    QLabel* titleLabel() const { return m_title; }

    // A chapter row was chosen.
    std::function<void(const ReaderChapter&)> onChooseChapter;
    // The popup closed (a click elsewhere, Escape, or hidden by its owner).
    std::function<void()> onClosed;

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopContentsModel* m_model = nullptr;
    QLabel* m_title = nullptr;
    QListView* m_list = nullptr;
};

} // namespace lumavoce
