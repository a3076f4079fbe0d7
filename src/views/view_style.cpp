#include "views/view_style.h"

#include "views/view_palette.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace lumavoce {

ViewStyle::ViewStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void ViewStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
        return;
    // The text colour, faint as secondary text is: 4.5:1 on the window, on a dark tab page's
    // lighter pane and on a menu, in both schemes.
    const bool enabled = option->state & State_Enabled;
    QColor edge = option->palette.color(enabled ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText);
    edge.setAlphaF(enabled ? 0.72F : 0.5F);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

void ViewStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const
{
    const auto* slider = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (slider == nullptr || !(slider->subControls & SC_ScrollBarSlider)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The groove and arrows as Fusion draws them, then our own handle over the groove.
    QStyleOptionSlider rest(*slider);
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);

    const QRect handle = subControlRect(control, slider, SC_ScrollBarSlider, widget);
    if (handle.isEmpty() || slider->minimum == slider->maximum)
        return;
    const bool dark = isDarkPalette(slider->palette);
    const bool pressed = (slider->activeSubControls & SC_ScrollBarSlider) && (slider->state & State_Sunken);
    QColor fill = slider->palette.color(QPalette::WindowText);
    fill.setAlphaF(pressed ? 0.55F : dark ? 0.35F : 0.3F);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    const QRectF inset = QRectF(handle).adjusted(2, 2, -2, -2);
    const qreal radius = std::min(inset.width(), inset.height()) / 2;
    painter->drawRoundedRect(inset, radius, radius);
    painter->restore();
}

} // namespace lumavoce
