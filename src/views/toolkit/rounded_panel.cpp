#include "views/toolkit/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace lumavoce {

QColor quietFillColor(const QPalette& palette, qreal opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(qBound(0.0, 0.16 * opacity, 1.0)));
    return color;
}

RoundedPanel::RoundedPanel(qreal radius, qreal opacity, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fillColor());
}

} // namespace lumavoce
