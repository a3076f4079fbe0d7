#include "views/library/library_grid_view.h"

#include "library/model/document_record.h"
#include "views/library/library_grid_accessible.h"
#include "views/desktop_cover_view.h"
#include "views/library/book_card_rules.h"
#include "views/library/library_grid_model.h"
#include "views/library/library_screen_state.h"
#include "views/toolkit/text_styles.h"
#include "views/view_symbols.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace lumavoce {

namespace {

void paintPlaceholder(QPainter& painter, const QRectF& rect)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, 3, 3);
    painter.fillPath(shape, QColor::fromRgbF(0.67f, 0.74f, 0.78f));
    QColor symbol(Qt::white);
    symbol.setAlphaF(0.8f);
    paintSymbol(painter, QStringLiteral("book-closed"), QRectF(rect.center().x() - 17, rect.center().y() - 17, 34, 34),
                symbol);
}

LibraryDropDescription describeDrop(const QDropEvent* event)
{
    LibraryDropDescription drop;
    const QMimeData* data = event->mimeData();
    drop.hasReorderItem = data && data->hasFormat(DesktopLibraryDragSession::mimeType);
    drop.fromThisProcess = event->source() != nullptr;
    if (drop.hasReorderItem)
        drop.payload = data->data(DesktopLibraryDragSession::mimeType);
    return drop;
}

} // namespace

// --- Delegate ------------------------------------------------------------------------------

LibraryCardDelegate::LibraryCardDelegate(LibraryScreenState& state, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
{
}

QFont LibraryCardDelegate::titleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QFont LibraryCardDelegate::subtitleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

int LibraryCardDelegate::cardHeight(const QFont& base)
{
    return coverBand + titleGap + QFontMetrics(titleFont(base)).height() + subtitleGap
        + QFontMetrics(subtitleFont(base)).height();
}

QSize LibraryCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {m_columnWidth, cardHeight(option.font)};
}

void LibraryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibraryGridModel*>(index.model());
    if (model)
        model->requestCover(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect card = option.rect;
    const QImage cover = index.data(LibraryGridModel::CoverRole).value<QImage>();
    QSizeF size =
        DesktopLibraryBookCard::coverSize(cover.isNull() ? std::nullopt : std::optional<QSizeF>(cover.size()));
    // A column may be narrower than the widest cover (215 px): such covers shrink to fit it.
    if (size.width() > card.width())
        size = size.scaled(QSizeF(card.width(), size.height()), Qt::KeepAspectRatio);
    const QRectF coverRect(card.left(), card.top() + coverBand - size.height(), size.width(), size.height());

    // A soft shadow under the cover, then the cover clipped to small rounded corners.
    for (int step = 1; step <= 4; ++step) {
        QPainterPath shadow;
        shadow.addRoundedRect(coverRect.translated(1, 3).adjusted(-step, -step + 1, step, step), 3 + step, 3 + step);
        painter->fillPath(shadow, QColor(0, 0, 0, 8));
    }
    if (cover.isNull()) {
        paintPlaceholder(*painter, coverRect);
    } else {
        QPainterPath clip;
        clip.addRoundedRect(coverRect, 3, 3);
        painter->save();
        painter->setClipPath(clip);
        painter->drawImage(coverRect, cover);
        painter->restore();
    }

    const QFont title = titleFont(option.font);
    const QFont subtitle = subtitleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);
    const int textWidth = int(size.width());
    const int titleTop = card.top() + coverBand + titleGap;
    painter->setFont(title);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(QRect(card.left(), titleTop, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(LibraryGridModel::TitleRole).toString().simplified(),
                                              Qt::ElideRight, textWidth));
    painter->setFont(subtitle);
    painter->setPen(secondaryTextColor(option.palette));
    painter->drawText(
        QRect(card.left(), titleTop + titleMetrics.height() + subtitleGap, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(LibraryGridModel::SubtitleRole).toString(), Qt::ElideRight, textWidth));

    // Keyboard focus: a ring around the cover.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        QPen ring(option.palette.color(QPalette::Highlight), 2);
        painter->setPen(ring);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(coverRect.adjusted(-3, -3, 3, 3), 5, 5);
    }

    // The card under a reorder drag: a dashed line just outside it.
    if (m_state.dropTargetID() == index.data(LibraryGridModel::IDRole).toUuid()) {
        QColor color = option.palette.color(QPalette::WindowText);
        color.setAlphaF(0.4f);
        QPen dashed(color, 2);
        dashed.setDashPattern({2.5, 2.0}); // 5 px on, 4 px off at 2 px width
        painter->setPen(dashed);
        painter->setBrush(Qt::NoBrush);
        const QRectF outline = QRectF(card.left(), card.top(), size.width(), card.height()).adjusted(-5, -5, 5, 5);
        painter->drawRoundedRect(outline, 6, 6);
    }
    painter->restore();
}

// --- View ----------------------------------------------------------------------------------

LibraryGridView::LibraryGridView(LibraryScreenState& state, LibraryGridModel& model, QWidget* parent)
    : QListView(parent)
    , m_state(state)
    , m_model(model)
{
    LibraryGridAccessible::install();
    setObjectName(QStringLiteral("libraryGrid"));
    setAccessibleName(tr("Books"));
    setModel(&model);
    setItemDelegate(new LibraryCardDelegate(state, this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(&m_state, &LibraryScreenState::dragStateChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &QAbstractItemModel::modelReset, this, &LibraryGridView::relayout);
    // A card's shadow reaches past its cell: repaint around a cover that changed size.
    connect(&model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
}

std::pair<int, int> LibraryGridView::columnLayout(int width)
{
    // Each grid cell holds a column and the spacing after it (the list view places whole cells).
    // A few pixels of slack: the list view wraps a cell that would touch its right edge.
    const int usable = std::max(0, width - 4);
    const int columns = std::max(1, usable / (minimumColumnWidth + columnSpacing));
    const int columnWidth = std::clamp(usable / columns - columnSpacing, minimumColumnWidth, maximumColumnWidth);
    return {columnWidth, columns};
}

void LibraryGridView::relayout()
{
    const auto [columnWidth, columns] = columnLayout(contentsRect().width());
    const int cardHeight = LibraryCardDelegate::cardHeight(font());
    static_cast<LibraryCardDelegate*>(itemDelegate())->setColumnWidth(columnWidth);
    setGridSize(QSize(columnWidth + columnSpacing, cardHeight + rowSpacing));
    const int count = m_model.rowCount();
    const int rows = (count + columns - 1) / columns;
    // The last row needs no spacing below it.
    const int height = rows == 0 ? 0 : rows * (cardHeight + rowSpacing) - rowSpacing + 8;
    if (height != m_rowHeight) {
        m_rowHeight = height;
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize LibraryGridView::sizeHint() const
{
    return {minimumColumnWidth, m_rowHeight};
}

void LibraryGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

void LibraryGridView::paintEvent(QPaintEvent* event)
{
    // The shelf's background under the cards: a repainted card must not keep the pixels of
    // its earlier, smaller placeholder.
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    }
    QListView::paintEvent(event);
}

DocumentRecord* LibraryGridView::recordAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() ? m_model.recordAt(index.row()) : nullptr;
}

void LibraryGridView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    m_clickedID.reset();
    DocumentRecord* record = recordAt(m_pressPosition);
    m_pressedID = record ? std::optional<QUuid>(record->id()) : std::nullopt;
    if (event->button() == Qt::LeftButton && record && m_state.cardsEnabled()) {
        setCurrentIndex(indexAt(m_pressPosition));
        setFocus(Qt::MouseFocusReason);
    }
    event->accept();
}

void LibraryGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pressedID)
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    DocumentRecord* record = m_state.record(*std::exchange(m_pressedID, std::nullopt));
    if (record)
        startCardDrag(*record);
}

void LibraryGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedID)
        return;
    const QUuid id = *std::exchange(m_pressedID, std::nullopt);
    DocumentRecord* record = m_state.record(id);
    if (!record || !m_state.cardsEnabled())
        return;
    m_clickedID = id;
    m_state.cardClicked(*record);
}

void LibraryGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressedID.reset();
    const std::optional<QUuid> clicked = std::exchange(m_clickedID, std::nullopt);
    DocumentRecord* record = recordAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !record) {
        event->accept();
        return;
    }
    // The first click already opened this book, which holds the cards until it is open: the
    // listening waits for that opening instead of being lost.
    if (clicked == record->id())
        m_state.listen(*record);
    else
        m_state.cardDoubleClicked(*record);
    event->accept();
}

void LibraryGridView::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool isSpace = event->key() == Qt::Key_Space;
    if (!isReturn && !isSpace) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    DocumentRecord* record = m_model.recordAt(currentIndex().row());
    if (!record || !m_state.cardsEnabled())
        return;
    if (isReturn)
        m_state.cardClicked(*record);
    else
        m_state.cardDoubleClicked(*record);
}

void LibraryGridView::playCard(const QUuid& documentID)
{
    DocumentRecord* record = m_state.record(documentID);
    if (record && m_state.cardsEnabled())
        m_state.listen(*record);
}

void LibraryGridView::moveCard(const QUuid& documentID, int offset)
{
    DocumentRecord* record = m_state.record(documentID);
    if (record && m_state.cardsEnabled())
        m_state.moveDocumentBy(*record, offset);
}

void LibraryGridView::showContextMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    DocumentRecord* record = m_model.recordAt(index.row());
    if (!record)
        return;
    QPointer<DocumentRecord> target(record);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("libraryCardMenu"));
    QPointer<LibraryScreenState> state(&m_state);
    menu->addAction(tr("Play"), this, [state, target] {
        if (state && target)
            state->listen(*target);
    });
    menu->addAction(tr("Move earlier"), this, [state, target] {
        if (state && target)
            state->moveDocumentBy(*target, -1);
    });
    menu->addAction(tr("Move later"), this, [state, target] {
        if (state && target)
            state->moveDocumentBy(*target, +1);
    });
    menu->addSeparator();
    menu->addAction(tr("Remove local copy…"), this, [state, target] {
        if (state && target)
            state->setPendingDelete(target);
    });
    menu->popup(globalPosition);
}

void LibraryGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        showContextMenu(index, event->globalPos());
    event->accept();
}

void LibraryGridView::startCardDrag(DocumentRecord& record)
{
    const DesktopLibraryDragSession session = m_state.startDrag(record.id());
    auto* data = new QMimeData;
    data->setData(DesktopLibraryDragSession::mimeType, session.payload());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QModelIndex index = m_model.index(m_model.rowOf(record.id()));
    const QImage cover = index.data(LibraryGridModel::CoverRole).value<QImage>();
    if (!cover.isNull())
        drag->setPixmap(QPixmap::fromImage(cover.scaledToHeight(96, Qt::SmoothTransformation)));
    drag->exec(Qt::MoveAction);
}

void LibraryGridView::hoverCard(const std::optional<QUuid>& id, const LibraryDropDescription& drop)
{
    if (id == m_hoveredDropID)
        return;
    if (m_hoveredDropID)
        m_state.dropDelegate(*m_hoveredDropID).dropExited();
    m_hoveredDropID = id;
    if (id)
        m_state.dropDelegate(*id).dropEntered(drop);
}

void LibraryGridView::dragEnterEvent(QDragEnterEvent* event)
{
    // Files and other data go on to the window's drop target.
    if (!event->mimeData()->hasFormat(DesktopLibraryDragSession::mimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void LibraryGridView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(DesktopLibraryDragSession::mimeType)) {
        event->ignore();
        return;
    }
    const LibraryDropDescription drop = describeDrop(event);
    DocumentRecord* record = recordAt(event->position().toPoint());
    hoverCard(record ? std::optional<QUuid>(record->id()) : std::nullopt, drop);
    if (record && m_state.dropDelegate(record->id()).dropUpdated(drop)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // Keep receiving moves over the grid, but propose nothing here.
        event->accept(QRect());
        event->setDropAction(Qt::IgnoreAction);
    }
}

void LibraryGridView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_hoveredDropID)
        m_state.dropDelegate(*std::exchange(m_hoveredDropID, std::nullopt)).dropExited();
    event->accept();
}

void LibraryGridView::dropEvent(QDropEvent* event)
{
    m_hoveredDropID.reset();
    DocumentRecord* record = recordAt(event->position().toPoint());
    if (!record || !event->mimeData()->hasFormat(DesktopLibraryDragSession::mimeType)) {
        event->ignore();
        return;
    }
    if (m_state.dropDelegate(record->id()).performDrop(describeDrop(event))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace lumavoce
