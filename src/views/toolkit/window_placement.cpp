#include "views/toolkit/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace lumavoce {

QRect centredFrame(QSize size, const QRect& owner, const QRect& available)
{
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(owner.center());
    if (available.isEmpty())
        return frame;
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

void makeTransientFor(QWidget& window, const QWidget* owner)
{
    if (owner == nullptr)
        return;
    QWidget* ownerWindow = owner->window();
    if (ownerWindow == window.window())
        return;
    window.winId();
    ownerWindow->winId();
    QWindow* handle = window.windowHandle();
    QWindow* ownerHandle = ownerWindow->windowHandle();
    if (handle != nullptr && ownerHandle != nullptr && handle->transientParent() != ownerHandle)
        handle->setTransientParent(ownerHandle);
}

void presentOver(QWidget& window, QWidget* owner)
{
    makeTransientFor(window, owner);
    if (owner != nullptr && !window.isVisible()) {
        const QWidget* ownerWindow = owner->window();
        QScreen* screen = ownerWindow->screen();
        const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
        // The frame's decorations are not known before the first showing; the content is
        // placed with room for a title bar.
        const QSize decorations = window.frameGeometry().size() - window.geometry().size();
        const QSize frame = window.size() + (decorations.isEmpty() ? QSize(0, 32) : decorations);
        const QRect placed = centredFrame(frame, ownerWindow->frameGeometry(), available);
        window.move(placed.topLeft());
    }
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace lumavoce
