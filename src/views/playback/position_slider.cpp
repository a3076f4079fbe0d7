#include "views/playback/position_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace lumavoce {

PositionSlider::PositionSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
}

int PositionSlider::valueAt(const QPoint& point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels from half a handle inside one end of the groove to the other.
    const int span = std::max(groove.width() - handle.width(), 1);
    const int at = std::clamp(point.x() - groove.x() - handle.width() / 2, 0, span);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown);
}

void PositionSlider::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() != Qt::LeftButton || handle.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event);
        return;
    }
    const int value = valueAt(event->position().toPoint());
    setValue(value);
    event->accept();
    Q_EMIT clickedTo(value);
}

} // namespace lumavoce
