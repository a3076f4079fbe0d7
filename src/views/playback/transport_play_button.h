#pragma once

// The playback bar's play and pause button: a dark rounded key with a white symbol. A click
// toggles; holding it 0.65 s without straying more than 20 points stops playback, and that
// press then never toggles. Its context menu and its accessibility action "Stop playback" stop
// playback too.

#include "views/playback/hold_to_stop_gesture.h"

#include <QAbstractButton>
#include <QTimer>

namespace lumavoce {

class TransportPlayButton final : public QAbstractButton {
    Q_OBJECT

public:
    inline static const QString stopActionName = QStringLiteral("Stop playback");

    explicit TransportPlayButton(QWidget* parent = nullptr);

    // Shows the pause symbol while playback is active, else the play symbol.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The hold, the context-menu item or the accessibility action.
    void stopRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void holdElapsed();

    HoldToStopGesture m_gesture;
    QTimer m_holdTimer;
    bool m_active = false;
};

} // namespace lumavoce
