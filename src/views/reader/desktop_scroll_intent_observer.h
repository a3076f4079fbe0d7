#pragma once

// Watches the input of the window that holds the reader, never consuming or changing it, and
// reports: a scroll gesture over the reader that has become deliberate (once per gesture), every
// wheel event over the reader, and every other mouse press or key press in the window.
//
// It filters the top-level QWindow rather than the application or the widgets: the window sees
// each input once, where widget-level filters would see a wheel event again for every parent it
// propagates to. It follows the reader into whatever window it is shown in. GUI thread only;
// the clock must outlive the observer.

#include "views/reader/desktop_scroll_intent.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

class QWheelEvent;

namespace lumavoce {

class ViewClock;

class DesktopScrollIntentObserver final : public QObject {
    Q_OBJECT

public:
    // Points per notch for wheels without precise deltas (120 angle units).
    static constexpr double coarseScale = 10;

    // Watches wheel events over `area` (the reader's scroll area) and presses in its window.
    DesktopScrollIntentObserver(QWidget& area, const ViewClock& clock, QObject* parent = nullptr);
    ~DesktopScrollIntentObserver() override;

    std::function<void()> onIntentionalScroll;
    std::function<void()> onScroll;
    std::function<void()> onOtherInput;

    const DesktopScrollIntent& intent() const { return m_intent; }

    // The scroll delta in points of a wheel event: its pixel delta when it has one, else its
    // angle delta scaled so one notch is 10 points.
    static QPointF scrollDelta(const QWheelEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void handleWheel(const QWheelEvent& event);

    QPointer<QWidget> m_area;
    const ViewClock& m_clock;
    QPointer<QWindow> m_window;
    DesktopScrollIntent m_intent;
};

} // namespace lumavoce
