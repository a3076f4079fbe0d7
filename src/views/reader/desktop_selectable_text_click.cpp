// Click-to-listen of a block's text view: the press, move and release handling, the hit test
// and the delayed listen with its checks.

#include "views/reader/desktop_selectable_text.h"

#include "views/toolkit/application_activity.h"
#include "views/toolkit/view_clock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace lumavoce {

double DesktopSelectableText::clockNow() const
{
    return m_gate ? m_gate->clock().now() : ViewClock::system().now();
}

bool DesktopSelectableText::hasPendingListening() const
{
    return m_pendingListening->isActive();
}

void DesktopSelectableText::cancelPendingListening()
{
    m_pendingListening->stop();
    m_pendingGate = nullptr;
    m_pendingBlockID.reset();
    m_sequence.reset();
}

bool DesktopSelectableText::isPointOnText(QPointF viewportPoint) const
{
    const QTextDocument& doc = *document();
    if (doc.isEmpty())
        return false;
    // The view never scrolls itself, but map through its scroll offsets all the same.
    const QPointF point = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const int position = layout->hitTest(point, Qt::FuzzyHit);
    if (position < 0)
        return false;
    const QTextBlock block = doc.findBlock(position);
    if (!block.isValid() || !block.layout())
        return false;
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return false;
    // The line's own text, with the spacing below it that belongs to the line.
    const QTextBlockFormat format = block.blockFormat();
    const qreal spacing =
        format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? std::max<qreal>(0, format.lineHeight()) : 0;
    QRectF text = line.naturalTextRect();
    text.setHeight(line.height() + spacing);
    return text.translated(blockRect.topLeft()).contains(point);
}

void DesktopSelectableText::beginSequence(QMouseEvent& event, int clickCount)
{
    DesktopParagraphPress press;
    press.point = event.position();
    press.time = clockNow();
    press.clickCount = clickCount;
    press.modifiers = event.modifiers();
    press.hasSelection = textCursor().hasSelection();
    press.offText = !m_allowsListening || !isPointOnText(press.point);
    m_sequence = DesktopParagraphMouseSequence::press(press, m_gate ? &m_gate->policy() : nullptr);
}

void DesktopSelectableText::mousePressEvent(QMouseEvent* event)
{
    cancelPendingListening();
    if (event->button() == Qt::LeftButton) {
        // Qt reports the second press of a double click as its own event but the third press of
        // a triple click as a plain press: count it from the double click just before.
        int clickCount = 1;
        const double now = clockNow();
        if (m_lastDoubleClick && now - m_lastDoubleClick->first <= doubleClickIntervalSeconds()
            && (event->position() - m_lastDoubleClick->second).manhattanLength() <= QApplication::startDragDistance())
            clickCount = 3;
        m_lastDoubleClick.reset();
        beginSequence(*event, clickCount);
    }
    QTextEdit::mousePressEvent(event);
}

void DesktopSelectableText::mouseDoubleClickEvent(QMouseEvent* event)
{
    cancelPendingListening();
    if (event->button() == Qt::LeftButton) {
        beginSequence(*event, 2);
        m_lastDoubleClick = std::pair{clockNow(), event->position()};
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void DesktopSelectableText::mouseMoveEvent(QMouseEvent* event)
{
    if (m_sequence && (event->buttons() & Qt::LeftButton))
        m_sequence->track(event->position(), clockNow());
    QTextEdit::mouseMoveEvent(event);
}

void DesktopSelectableText::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_sequence)
        return;
    const std::optional<quint64> ticket = m_sequence->release(event->position(), clockNow());
    m_sequence.reset();
    if (ticket)
        scheduleListening(*ticket);
}

void DesktopSelectableText::scheduleListening(quint64 ticket)
{
    if (!m_allowsListening || !m_gate)
        return;
    cancelPendingListening();
    m_pendingTicket = ticket;
    m_pendingBlockID = m_representedBlockID;
    m_pendingGate = m_gate;
    const double delay = m_listenDelay.value_or(doubleClickIntervalSeconds());
    m_pendingListening->start(int(std::lround(std::max(0.0, delay) * 1000)));
}

void DesktopSelectableText::performScheduledListening()
{
    const bool active =
        m_activity ? m_activity->isActive() : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!active)
        return;
    if (!window() || !window()->isActiveWindow())
        return;
    if (!isVisible())
        return;
    if (m_representedBlockID != m_pendingBlockID)
        return;
    if (!m_allowsListening || textCursor().hasSelection())
        return;
    // The gate this click was ticketed by; the row may have been handed another since.
    if (!m_pendingGate || m_pendingGate != m_gate)
        return;
    const double now = m_pendingGate->clock().now();
    if (!std::isfinite(now) || !m_pendingGate->policy().mayListen(m_pendingTicket, now))
        return;
    if (onListen)
        onListen();
}

} // namespace lumavoce
