#pragma once

// The small indeterminate progress indicator: a 16 px ring with a turning arc. It turns only
// while visible, so a hidden spinner costs no timer ticks.

#include <QTimer>
#include <QWidget>

namespace lumavoce {

class BusySpinner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int size = 16;

    explicit BusySpinner(QWidget* parent = nullptr);

    bool isTurning() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace lumavoce
