#include "views/toolkit/busy_spinner.h"

#include <QPainter>

namespace lumavoce {

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.18F);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    QColor arc = palette().color(QPalette::WindowText);
    arc.setAlphaF(0.7F);
    painter.setPen(QPen(arc, 2, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace lumavoce
