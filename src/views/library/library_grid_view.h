#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <QUuid>

#include <optional>

namespace lumavoce {

class DocumentRecord;
class LibraryGridModel;
class LibraryScreenState;
struct LibraryDropDescription;

// Paints one book card: the cover (bottom-aligned in a 230 px band), the title and the
// subtitle on one line each, elided to the cover's width, and the dashed drop outline.
class LibraryCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int coverBand = 230;
    static constexpr int titleGap = 11;
    static constexpr int subtitleGap = 4;

    LibraryCardDelegate(LibraryScreenState& state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont titleFont(const QFont& base);
    static QFont subtitleFont(const QFont& base);
    static int cardHeight(const QFont& base);
    void setColumnWidth(int width) { m_columnWidth = width; }

private:
    LibraryScreenState& m_state;
    int m_columnWidth = 190;
};

// The shelf's grid of cards: columns 190 to 230 px wide and 30 px apart, rows 32 px apart. It
// does not scroll itself; the shelf scrolls it, and it takes the height its rows need.
// A single click opens the book at once; a double click opens it and listens.
class LibraryGridView final : public QListView {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 190;
    static constexpr int maximumColumnWidth = 230;
    static constexpr int columnSpacing = 30;
    static constexpr int rowSpacing = 32;

    LibraryGridView(LibraryScreenState& state, LibraryGridModel& model, QWidget* parent = nullptr);

    // The card's context menu at a global position (also used by screenshots).
    void showContextMenu(const QModelIndex& index, const QPoint& globalPosition);
    // The cards' accessibility actions: nothing during an import, like clicks and keys.
    void playCard(const QUuid& documentID);
    void moveCard(const QUuid& documentID, int offset);

    // The column width for a view width (190...230) and the number of columns.
    static std::pair<int, int> columnLayout(int width);
    QSize sizeHint() const override;
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DocumentRecord* recordAt(const QPoint& position) const;
    void startCardDrag(DocumentRecord& record);
    void hoverCard(const std::optional<QUuid>& id, const LibraryDropDescription& drop);

    LibraryScreenState& m_state;
    LibraryGridModel& m_model;
    // The card the last single click acted on, until the next press.
    std::optional<QUuid> m_clickedID;
    QPoint m_pressPosition;
    std::optional<QUuid> m_pressedID;
    std::optional<QUuid> m_hoveredDropID;
    int m_rowHeight = 0;
};

} // namespace lumavoce
