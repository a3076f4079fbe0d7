#include "views/reader/desktop_contents_panel.h"

#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/view_symbols.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

constexpr int spacing = 8;
constexpr int checkSize = 13;
constexpr int horizontalInset = 6;

QFont titleFont()
{
    return textFont(TextStyle::body);
}

QFont pageFont()
{
    return monospacedDigitFont(TextStyle::body);
}

// The width the title may take beside the check mark and the page number.
int titleWidth(int rowWidth, const QString& page, bool current)
{
    const int pageWidth = QFontMetrics(pageFont()).horizontalAdvance(page);
    return std::max(40, rowWidth - 2 * horizontalInset - pageWidth - spacing - (current ? checkSize + spacing : 0));
}

} // namespace

bool isCurrentChapter(const ReaderChapter& chapter, qint64 segmentIndex)
{
    return chapter.startSegmentIndex <= segmentIndex && segmentIndex <= chapter.endSegmentIndex;
}

std::optional<QString> chapterDestination(const ReaderPresentation& presentation, const ReaderChapter& chapter)
{
    for (const ReaderBlock& block : presentation.blocks)
        if (block.endSegmentIndex >= chapter.startSegmentIndex)
            return block.id;
    return std::nullopt;
}

QString chapterPageText(const ReaderChapter& chapter)
{
    return QString::number(chapter.pageIndex + 1);
}

void DesktopContentsModel::setPresentation(std::shared_ptr<const ReaderPresentation> presentation)
{
    if (presentation == m_presentation)
        return;
    beginResetModel();
    m_presentation = std::move(presentation);
    endResetModel();
}

void DesktopContentsModel::setSegmentIndex(qint64 index)
{
    if (index == m_segmentIndex)
        return;
    QList<int> changed = currentRows();
    m_segmentIndex = index;
    changed << currentRows();
    for (const int row : changed)
        Q_EMIT dataChanged(this->index(row), this->index(row));
}

const ReaderChapter* DesktopContentsModel::chapter(const QModelIndex& index) const
{
    if (!m_presentation || !index.isValid() || index.model() != this || index.row() < 0
        || index.row() >= m_presentation->chapters.size())
        return nullptr;
    return &m_presentation->chapters.at(index.row());
}

QList<int> DesktopContentsModel::currentRows() const
{
    QList<int> rows;
    if (!m_presentation)
        return rows;
    const auto& chapters = m_presentation->chapters;
    for (qsizetype row = 0; row < chapters.size(); ++row)
        if (isCurrentChapter(chapters.at(row), m_segmentIndex))
            rows << int(row);
    return rows;
}

int DesktopContentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_presentation ? 0 : int(m_presentation->chapters.size());
}

QVariant DesktopContentsModel::data(const QModelIndex& index, int role) const
{
    const ReaderChapter* found = chapter(index);
    if (!found)
        return {};
    if (role == Qt::DisplayRole)
        return found->title;
    if (role == Qt::AccessibleTextRole) {
        QString text = found->title;
        if (isCurrentChapter(*found, m_segmentIndex))
            text += QStringLiteral(", ") + tr("Current chapter");
        return text + QStringLiteral(", ") + chapterPageText(*found);
    }
    if (role == Qt::ToolTipRole)
        return found->title;
    return {};
}

QStringList DesktopContentsDelegate::titleLinesAt(const QString& title, int width)
{
    QTextLayout layout(title, titleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    for (int line = 0; line < titleLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        consumed = textLine.textStart() + textLine.textLength();
        lines << title.mid(textLine.textStart(), textLine.textLength()).trimmed();
    }
    layout.endLayout();
    if (consumed < title.size() && !lines.isEmpty()) {
        // The title goes on: the last line keeps the whole words that fit before an ellipsis
        // (the row's tooltip has the full title); only a single over-long word is cut.
        const QFontMetrics metrics(titleFont());
        const QString last = lines.takeLast();
        const QString ellipsis(QChar(0x2026));
        QString kept = last;
        while (!kept.isEmpty() && metrics.horizontalAdvance(kept + ellipsis) > width) {
            const qsizetype space = kept.lastIndexOf(u' ');
            if (space <= 0) {
                kept.clear();
                break;
            }
            kept = kept.left(space).trimmed();
        }
        lines << (kept.isEmpty()
                      ? metrics.elidedText(last + u' ' + title.mid(consumed).trimmed(), Qt::ElideRight, width)
                      : kept + ellipsis);
    }
    return lines;
}

QSize DesktopContentsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopContentsModel*>(index.model());
    const ReaderChapter* found = model ? model->chapter(index) : nullptr;
    if (!found)
        return {};
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int titleAt = titleWidth(width, chapterPageText(*found), isCurrentChapter(*found, model->segmentIndex()));
    const int lines = std::max<int>(1, int(titleLinesAt(found->title, titleAt).size()));
    return {width, lines * QFontMetrics(titleFont()).lineSpacing() + 2 * verticalPadding};
}

void DesktopContentsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopContentsModel*>(index.model());
    const ReaderChapter* found = model ? model->chapter(index) : nullptr;
    if (!found)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRect row = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        QColor wash = palette.color(QPalette::WindowText);
        wash.setAlphaF(option.state & QStyle::State_Selected ? 0.10F : 0.05F);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(QRectF(row), 6, 6);
    }
    const bool current = isCurrentChapter(*found, model->segmentIndex());
    const QString page = chapterPageText(*found);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics pageMetrics(pageFont());
    const int titleAt = titleWidth(row.width(), page, current);
    const QStringList lines = titleLinesAt(found->title, titleAt);
    const int textHeight = std::max<int>(1, int(lines.size())) * titleMetrics.lineSpacing();
    const int top = row.top() + (row.height() - textHeight) / 2;

    painter->setFont(titleFont());
    painter->setPen(palette.color(QPalette::WindowText));
    for (qsizetype line = 0; line < lines.size(); ++line)
        painter->drawText(
            QPoint(row.left() + horizontalInset, top + int(line) * titleMetrics.lineSpacing() + titleMetrics.ascent()),
            lines.at(line));

    const int pageWidth = pageMetrics.horizontalAdvance(page);
    const int pageLeft = row.right() - horizontalInset - pageWidth + 1;
    const int centre = row.top() + row.height() / 2;
    painter->setFont(pageFont());
    painter->setPen(secondaryTextColor(palette));
    painter->drawText(QPoint(pageLeft, centre - pageMetrics.height() / 2 + pageMetrics.ascent()), page);
    if (current) {
        const QRectF check(pageLeft - spacing - checkSize, centre - checkSize / 2.0, checkSize, checkSize);
        paintSymbol(*painter, QStringLiteral("checkmark"), check, palette.color(QPalette::Highlight));
    }
    painter->restore();
}

DesktopContentsPanel::DesktopContentsPanel(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("contentsPanel"));
    setAttribute(Qt::WA_NoMouseReplay); // the click that closes it must not reopen it
    setFixedSize(panelSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    m_title = plainLabel(tr("Contents"), this);
    m_title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    column->addWidget(m_title);

    m_model = new DesktopContentsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("contentsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new DesktopContentsDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(2);
    m_list->setMouseTracking(true);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const ReaderChapter* chapter = m_model->chapter(index);
        if (chapter && onChooseChapter)
            onChooseChapter(ReaderChapter(*chapter));
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (m_list->underMouse())
            return;
        const ReaderChapter* chapter = m_model->chapter(index);
        if (chapter && onChooseChapter)
            onChooseChapter(ReaderChapter(*chapter));
    });
    column->addWidget(m_list, 1);
}

DesktopContentsPanel::~DesktopContentsPanel() = default;

void DesktopContentsPanel::setPresentation(std::shared_ptr<const ReaderPresentation> presentation)
{
    m_model->setPresentation(std::move(presentation));
}

void DesktopContentsPanel::setSegmentIndex(qint64 index)
{
    m_model->setSegmentIndex(index);
}

void DesktopContentsPanel::popUp(const QPoint& globalPosition)
{
    QPoint position = globalPosition;
    if (const QScreen* screen = QGuiApplication::screenAt(globalPosition)) {
        const QRect area = screen->availableGeometry();
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
        position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
    }
    move(position);
    show();
    const QList<int> current = m_model->currentRows();
    if (!current.isEmpty())
        m_list->scrollTo(m_model->index(current.first()), QAbstractItemView::PositionAtCenter);
}

void DesktopContentsPanel::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (onClosed)
        onClosed();
}

void DesktopContentsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18F);
    painter.setPen(line);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace lumavoce
