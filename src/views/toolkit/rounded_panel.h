#pragma once

// A card's ground: a softly tinted rounded rectangle behind the children, in the text colour at a
// low opacity so it reads on both schemes and over both the library's and the window's colour.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace lumavoce {

// The faint fill of grouped content, at `opacity` of its full strength (1 is the strongest).
QColor quietFillColor(const QPalette& palette, qreal opacity);

class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    RoundedPanel(qreal radius, qreal opacity, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    QColor fillColor() const { return quietFillColor(palette(), m_opacity); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_opacity;
};

} // namespace lumavoce
