#include "views/reader/desktop_reader_page.h"

#include "library/appearance/theme_colors.h"
#include "views/reader/desktop_scroll_intent_observer.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lumavoce {

struct DesktopReaderPage::Row {
    QString blockID;
    qsizetype index = 0;
    DesktopSelectableText* view = nullptr;
};

DesktopReaderPage::DesktopReaderPage(const ViewClock& clock, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_returnToAudio(new QPushButton(tr("Return to audio"), this))
    , m_animation(new QVariantAnimation(this))
    , m_scrollIntent(new DesktopScrollIntentObserver(*this, clock, this))
{
    setObjectName(QStringLiteral("desktopReader"));
    setAccessibleName(QStringLiteral("desktopReader"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // Using the scroll bar is deliberate; a wheel also moves it (a slider move without the handle
    // held), and wheels are judged by the scroll-intent observer.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderNoAction
            || (action == QAbstractSlider::SliderMove && !verticalScrollBar()->isSliderDown()))
            return;
        if (m_events)
            m_events->intentionalScroll();
    });

    m_returnToAudio->setObjectName(QStringLiteral("returnToAudio"));
    m_returnToAudio->setAccessibleName(tr("Return to audio"));
    m_returnToAudio->setCursor(Qt::PointingHandCursor);
    m_returnToAudio->setFocusPolicy(Qt::NoFocus);
    // A capsule in the reader's ink colour, readable on either background.
    m_returnToAudio->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(20, 28, 33); color: white; border: 1px solid rgba(255,255,255,40);"
        " border-radius: 14px; padding: 4px 14px; font-weight: 600; }"
        "QPushButton:pressed { background-color: rgb(45, 55, 62); }"));
    m_returnToAudio->hide();
    connect(m_returnToAudio, &QPushButton::clicked, this, [this] {
        if (m_events)
            m_events->returnToAudio();
    });

    m_scrollIntent->onScroll = [this] {
        if (m_events)
            m_events->wheelScrolled();
    };
    m_scrollIntent->onIntentionalScroll = [this] {
        if (m_events)
            m_events->intentionalScroll();
    };
    m_scrollIntent->onOtherInput = [this] {
        if (m_events)
            m_events->otherInput();
    };

    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(qint64(std::llround(value.toDouble()))); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Rows measured on the way may have moved the target: land exactly.
        if (auto command = std::exchange(m_animatedCommand, std::nullopt))
            placeExactly(*command);
    });
}

DesktopReaderPage::~DesktopReaderPage()
{
    m_animation->stop();
    for (Row* row : std::as_const(m_rows))
        delete row;
}

std::pair<int, int> DesktopReaderPage::column(int viewportWidth)
{
    const int padded = std::min(viewportWidth, columnWidth + 2 * horizontalPadding);
    const int width = std::max(0, padded - 2 * horizontalPadding);
    return {(viewportWidth - padded) / 2 + horizontalPadding, width};
}

void DesktopReaderPage::setPresentation(std::shared_ptr<const ReaderPresentation> presentation)
{
    if (m_presentation == presentation)
        return;
    m_animation->stop();
    m_animatedCommand.reset();
    for (const QString& id : m_rows.keys())
        destroyRow(id);
    m_presentation = std::move(presentation);
    m_indexOf.clear();
    const qsizetype count = m_presentation ? m_presentation->blocks.size() : 0;
    for (qsizetype index = 0; index < count; ++index)
        m_indexOf.insert(m_presentation->blocks.at(index).id, index);
    m_heights.assign(size_t(count), 0);
    m_measured.assign(size_t(count), 0);
    for (qsizetype index = 0; index < count; ++index)
        m_heights[size_t(index)] = estimatedHeight(m_presentation->blocks.at(index));
    rebuildTops();
    updateScrollRange();
    setOffset(0);
    relayout();
}

void DesktopReaderPage::setFontSize(double fontSize)
{
    if (m_fontSize == fontSize)
        return;
    m_fontSize = fontSize;
    invalidateHeights();
    refreshRows();
    relayout();
}

void DesktopReaderPage::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    refreshRows();
    viewport()->update();
}

int DesktopReaderPage::estimatedHeight(const ReaderBlock& block) const
{
    const ReaderBlockType type = readerBlockType(block.role, m_fontSize);
    const int width = column(viewport()->width()).second;
    const double charactersPerLine = std::max(8.0, (width > 0 ? width : columnWidth) / (0.5 * type.pixelSize));
    const double lines = std::max(1.0, std::ceil(double(block.text.size()) / charactersPerLine));
    return int(
        std::ceil(lines * (type.pixelSize * 1.17 + type.lineSpacing) + 2 * DesktopSelectableText::verticalInset));
}

// Measured heights are valid for one width and text size; on a change every block goes back to
// an estimate, with the top visible row and its offset kept.
void DesktopReaderPage::invalidateHeights()
{
    if (!m_presentation)
        return;
    const qsizetype anchor = indexAtOffset(scrollOffset());
    const qint64 delta = anchor < qsizetype(m_tops.size()) ? scrollOffset() - m_tops[size_t(anchor)] : 0;
    for (qsizetype index = 0; index < m_presentation->blocks.size(); ++index) {
        m_measured[size_t(index)] = 0;
        m_heights[size_t(index)] = estimatedHeight(m_presentation->blocks.at(index));
    }
    rebuildTops();
    updateScrollRange();
    if (anchor < qsizetype(m_tops.size()))
        setOffset(m_tops[size_t(anchor)] + std::min<qint64>(delta, m_heights[size_t(anchor)]));
}

void DesktopReaderPage::rebuildTops()
{
    m_tops.resize(m_heights.size());
    qint64 y = topPadding;
    for (size_t index = 0; index < m_heights.size(); ++index) {
        m_tops[index] = y;
        y += m_heights[index] + (index + 1 < m_heights.size() ? blockSpacing : 0);
    }
    m_contentHeight = m_heights.empty() ? 0 : y + bottomPadding;
}

qsizetype DesktopReaderPage::indexAtOffset(qint64 offset) const
{
    if (m_tops.empty())
        return 0;
    // The last block whose top is at or above the offset (the first block above all).
    auto found = std::upper_bound(m_tops.begin(), m_tops.end(), offset);
    if (found == m_tops.begin())
        return 0;
    return qsizetype(std::distance(m_tops.begin(), found) - 1);
}

// Measures the blocks first...last that still carry estimates; the top visible row keeps its
// place on screen.
void DesktopReaderPage::ensureMeasured(qsizetype first, qsizetype last)
{
    if (!m_presentation || m_heights.empty())
        return;
    const int width = column(viewport()->width()).second;
    if (width <= 0)
        return;
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        invalidateHeights();
    }
    first = std::clamp<qsizetype>(first, 0, qsizetype(m_heights.size()) - 1);
    last = std::clamp<qsizetype>(last, 0, qsizetype(m_heights.size()) - 1);
    const qsizetype anchor = indexAtOffset(scrollOffset());
    const qint64 delta = scrollOffset() - m_tops[size_t(anchor)];
    bool changed = false;
    for (qsizetype index = first; index <= last; ++index) {
        if (m_measured[size_t(index)])
            continue;
        m_measured[size_t(index)] = 1;
        const auto height = DesktopSelectableText::measuredHeight(m_presentation->blocks.at(index), m_fontSize, width);
        if (height && *height != m_heights[size_t(index)]) {
            m_heights[size_t(index)] = *height;
            changed = true;
        }
    }
    if (!changed)
        return;
    rebuildTops();
    updateScrollRange();
    setOffset(m_tops[size_t(anchor)] + std::min<qint64>(delta, m_heights[size_t(anchor)]));
}

int DesktopReaderPage::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int DesktopReaderPage::contentHeight() const
{
    return int(m_contentHeight);
}

void DesktopReaderPage::updateScrollRange()
{
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::max<qint64>(0, m_contentHeight - height)));
    bar->setPageStep(std::max(1, height));
}

void DesktopReaderPage::setOffset(qint64 offset)
{
    QScrollBar* bar = verticalScrollBar();
    const int clamped = int(std::clamp<qint64>(offset, bar->minimum(), bar->maximum()));
    if (clamped == bar->value())
        return;
    m_programmaticScroll = true;
    bar->setValue(clamped);
    m_programmaticScroll = false;
}

void DesktopReaderPage::relayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    for (int pass = 0; pass < 4; ++pass) {
        const int before = scrollOffset();
        const qint64 contentBefore = m_contentHeight;
        layoutOnce();
        if (before == scrollOffset() && contentBefore == m_contentHeight)
            break;
    }
    m_inLayout = false;
    updateFrames();
    positionReturnButton();
    viewport()->update();
}

void DesktopReaderPage::layoutOnce()
{
    const qsizetype count = m_presentation ? m_presentation->blocks.size() : 0;
    const int viewportHeight = viewport()->height();
    const auto [x, width] = column(viewport()->width());
    if (count == 0 || width <= 0) {
        for (const QString& id : m_rows.keys())
            destroyRow(id);
        return;
    }
    const qint64 offset = scrollOffset();
    ensureMeasured(indexAtOffset(std::max<qint64>(0, offset - viewportHeight)),
                   indexAtOffset(offset + 2 * qint64(viewportHeight)));
    const qint64 top = scrollOffset();
    const qsizetype first = indexAtOffset(std::max<qint64>(0, top - viewportHeight));
    const qsizetype last = indexAtOffset(top + 2 * qint64(viewportHeight));

    for (const QString& id : m_rows.keys()) {
        const qsizetype index = m_rows.value(id)->index;
        if (index < first || index > last)
            destroyRow(id);
    }
    for (qsizetype index = first; index <= last; ++index) {
        const ReaderBlock& block = m_presentation->blocks.at(index);
        Row* row = m_rows.value(block.id);
        if (!row) {
            row = new Row{block.id, index, new DesktopSelectableText(viewport())};
            DesktopSelectableText* view = row->view;
            view->setActivity(activity);
            view->setListenDelay(listenDelay);
            const QString id = block.id;
            view->onLineLayout = [this, id](TextRange range, QRectF rect) {
                if (m_events)
                    m_events->lineLaidOut(id, range, rect);
            };
            view->onSelectionChanged = [this, id](bool selecting) {
                if (m_events)
                    m_events->selectionChanged(id, selecting);
            };
            view->onHighlight = [this, id](TextRange range) {
                if (m_events)
                    m_events->highlightRequested(id, range);
            };
            view->onRemoveHighlight = [this, id](TextRange range) {
                if (m_events)
                    m_events->removeHighlightRequested(id, range);
            };
            view->onListen = [this, id] {
                if (m_events)
                    m_events->listenRequested(id);
            };
            m_rows.insert(block.id, row);
            view->setGeometry(x, int(m_tops[size_t(index)] - top), width, m_heights[size_t(index)]);
            view->apply(inputFor(block), clickGate);
            if (m_events)
                m_events->rowCreated(block.id);
            view->show();
        }
        row->view->setGeometry(x, int(m_tops[size_t(index)] - top), width, m_heights[size_t(index)]);
    }
}

void DesktopReaderPage::destroyRow(const QString& blockID)
{
    Row* row = m_rows.take(blockID);
    if (!row)
        return;
    delete row->view;
    delete row;
    if (m_events)
        m_events->rowDisappeared(blockID);
}

DesktopTextViewInput DesktopReaderPage::inputFor(const ReaderBlock& block) const
{
    return m_events ? m_events->rowInput(block) : DesktopTextViewInput{block, m_fontSize, {}, {}, false, m_dark, {}};
}

DesktopSelectableText* DesktopReaderPage::row(const QString& blockID) const
{
    Row* row = m_rows.value(blockID);
    return row ? row->view : nullptr;
}

void DesktopReaderPage::refreshRows()
{
    for (Row* row : std::as_const(m_rows))
        refreshRow(row->blockID);
}

void DesktopReaderPage::refreshRow(const QString& blockID)
{
    Row* row = m_rows.value(blockID);
    if (!row || !m_presentation)
        return;
    const ReaderBlock& block = m_presentation->blocks.at(row->index);
    row->view->apply(inputFor(block), clickGate);
}

void DesktopReaderPage::updateFrames()
{
    DesktopReaderFrames frames;
    for (Row* row : std::as_const(m_rows))
        frames.insert(row->blockID, QRectF(row->view->geometry()));
    if (frames == m_frames)
        return;
    m_frames = std::move(frames);
    if (m_events)
        m_events->framesChanged(m_frames);
}

void DesktopReaderPage::setSpokenBlockID(const std::optional<QString>& blockID)
{
    if (m_spokenBlockID == blockID)
        return;
    m_spokenBlockID = blockID;
    viewport()->update();
}

void DesktopReaderPage::setReturnToAudioVisible(bool visible)
{
    m_returnToAudio->setVisible(visible);
    if (visible) {
        positionReturnButton();
        m_returnToAudio->raise();
    }
}

void DesktopReaderPage::positionReturnButton()
{
    m_returnToAudio->adjustSize();
    const QRect area = viewport()->geometry();
    const QSize size = m_returnToAudio->sizeHint();
    m_returnToAudio->setGeometry(area.right() - 18 - size.width() + 1, area.bottom() - 18 - size.height() + 1,
                                 size.width(), size.height());
}

bool DesktopReaderPage::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

std::optional<qint64> DesktopReaderPage::targetOffset(const ScrollCommand& command)
{
    const auto found = m_indexOf.constFind(command.blockID);
    if (found == m_indexOf.constEnd())
        return std::nullopt;
    const qsizetype index = *found;
    const int viewportHeight = viewport()->height();
    // Measure the target and a viewport's worth around it, so the landing place is exact.
    qsizetype last = index;
    qint64 below = 0;
    while (last + 1 < qsizetype(m_heights.size()) && below < 2 * qint64(viewportHeight))
        below += m_heights[size_t(++last)] + blockSpacing;
    ensureMeasured(std::max<qsizetype>(0, index - 3), last);
    qint64 offset = m_tops[size_t(index)];
    if (command.lineRect)
        offset += qint64(std::floor(command.lineRect->top()));
    if (command.anchor == ScrollAnchor::centre)
        offset += m_heights[size_t(index)] / 2 - viewportHeight / 2;
    return std::clamp<qint64>(offset, 0, std::max<qint64>(0, m_contentHeight - viewportHeight));
}

void DesktopReaderPage::placeExactly(const ScrollCommand& command)
{
    for (int pass = 0; pass < 4; ++pass) {
        const auto offset = targetOffset(command);
        if (!offset)
            return;
        if (*offset == scrollOffset() && pass > 0)
            break;
        setOffset(*offset);
        relayout();
    }
}

void DesktopReaderPage::scroll(const ScrollCommand& command)
{
    m_animation->stop();
    m_animatedCommand.reset();
    if (command.motion == ScrollMotion::jump || !isVisible()) {
        placeExactly(command);
        return;
    }
    const auto offset = targetOffset(command);
    if (!offset)
        return;
    m_animatedCommand = command;
    m_animation->setDuration(command.motion == ScrollMotion::follow ? followMilliseconds : destinationMilliseconds);
    m_animation->setStartValue(double(scrollOffset()));
    m_animation->setEndValue(double(*offset));
    m_animation->start();
}

void DesktopReaderPage::scrollContentsBy(int, int)
{
    relayout();
}

void DesktopReaderPage::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    relayout();
    if (m_shown && m_viewportHeight != viewport()->height()) {
        m_viewportHeight = viewport()->height();
        if (m_events)
            m_events->viewportHeightChanged(m_viewportHeight);
    }
}

void DesktopReaderPage::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    m_shown = true;
    updateScrollRange();
    relayout();
    if (m_viewportHeight != viewport()->height()) {
        m_viewportHeight = viewport()->height();
        if (m_events)
            m_events->viewportHeightChanged(m_viewportHeight);
    }
}

bool DesktopReaderPage::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), readerBackgroundColor(m_dark));
        if (m_spokenBlockID) {
            if (DesktopSelectableText* spoken = row(*m_spokenBlockID)) {
                // The spoken-block marker: a 3-wide capsule in the margin, 13 before the text
                // (on the right of a right-to-left block, whose lines start there).
                const QRect frame = spoken->geometry();
                const int markerLeft = spoken->isRightToLeft() ? frame.right() + 1 + 10 : frame.left() - 13;
                QColor ink = m_dark ? QColor(235, 235, 235) : QColor(26, 26, 26);
                ink.setAlphaF(0.45F);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(ink);
                painter.drawRoundedRect(QRectF(markerLeft, frame.top(), 3, frame.height()), 1.5, 1.5);
            }
        }
        return true;
    }
    case QEvent::Wheel:
        // The user takes the page over: a follow animation must not fight the wheel.
        m_animation->stop();
        m_animatedCommand.reset();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DesktopReaderPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (m_events)
            m_events->intentionalScroll();
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace lumavoce
