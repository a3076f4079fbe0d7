#pragma once

// The reading-position slider: a click on its groove goes to the clicked spot at once (a plain
// slider steps a page towards it); the handle is dragged as usual.

#include <QSlider>

namespace lumavoce {

class PositionSlider final : public QSlider {
    Q_OBJECT

public:
    explicit PositionSlider(QWidget* parent = nullptr);

    // The value under a point of the widget, along the groove.
    int valueAt(const QPoint& point) const;

Q_SIGNALS:
    // A click on the groove put the slider at `value`.
    void clickedTo(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace lumavoce
