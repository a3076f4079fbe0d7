#include "views/reader/desktop_scroll_intent_observer.h"

#include "views/toolkit/view_clock.h"

#include <QEvent>
#include <QWheelEvent>

namespace lumavoce {

DesktopScrollIntentObserver::DesktopScrollIntentObserver(QWidget& area, const ViewClock& clock, QObject* parent)
    : QObject(parent)
    , m_area(&area)
    , m_clock(clock)
{
    area.installEventFilter(this);
    watchWindow();
}

DesktopScrollIntentObserver::~DesktopScrollIntentObserver()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QPointF DesktopScrollIntentObserver::scrollDelta(const QWheelEvent& event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) / 120.0 * coarseScale;
}

void DesktopScrollIntentObserver::watchWindow()
{
    QWindow* window = nullptr;
    if (m_area && m_area->window())
        window = m_area->window()->windowHandle();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool DesktopScrollIntentObserver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area) {
        // The reader moved into another window, or its window got its native handle.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange
            || event->type() == QEvent::WinIdChange)
            watchWindow();
        return false;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        handleWheel(*static_cast<QWheelEvent*>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if ((button == Qt::LeftButton || button == Qt::RightButton) && onOtherInput)
            onOtherInput();
        break;
    }
    case QEvent::KeyPress:
        if (onOtherInput)
            onOtherInput();
        break;
    default:
        break;
    }
    return false;
}

void DesktopScrollIntentObserver::handleWheel(const QWheelEvent& event)
{
    if (!m_area || !m_area->isVisible())
        return;
    QWidget* top = m_area->window();
    const QPoint inArea = m_area->mapFrom(top, event.position().toPoint());
    if (!m_area->rect().contains(inArea))
        return;
    if (onScroll)
        onScroll();
    const bool began = event.phase() == Qt::ScrollBegin;
    if (m_intent.scroll(scrollDelta(event), began, m_clock.now()) && onIntentionalScroll)
        onIntentionalScroll();
}

} // namespace lumavoce
