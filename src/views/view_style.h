#pragma once

#include <QProxyStyle>

namespace lumavoce {

// Fusion, with scroll bar handles drawn in the text colour, faint: Fusion paints them in the
// button colour, which in our light scheme is nearly the white of the page they scroll. The edges
// of check boxes and radio buttons (in menus too) are drawn in the faint text colour, which stands
// 4.5:1 off its background in both schemes: Fusion's edge is a shade of the window colour itself,
// all but invisible on a dark menu.
class ViewStyle : public QProxyStyle {
public:
    explicit ViewStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace lumavoce
