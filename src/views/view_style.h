#pragma once

#include <QProxyStyle>

namespace lumavoce {

// Fusion, with scroll bar handles drawn in the text colour, faint: Fusion paints them in the
// button colour, which in our light scheme is nearly the white of the page they scroll.
class ViewStyle : public QProxyStyle {
public:
    explicit ViewStyle(QStyle* base);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace lumavoce
