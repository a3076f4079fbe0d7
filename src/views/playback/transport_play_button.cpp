#include "views/playback/transport_play_button.h"

#include "foundation/localized_text.h"
#include "views/view_palette.h"
#include "views/view_symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumavoce {

namespace {

// The key's fill: a near-black slate, the same in both schemes.
const QColor keyColor = QColor::fromRgbF(0.08F, 0.11F, 0.13F);
constexpr QSize symbolFrame{42, 34};
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr qreal cornerRadius = 10;
constexpr int symbolSize = 20;

// Offers "Stop playback" beside the button's press, for screen readers and automation.
class PlayButtonAccessible final : public QAccessibleWidget {
public:
    explicit PlayButtonAccessible(TransportPlayButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction(), TransportPlayButton::stopActionName}; }

    void doAction(const QString& actionName) override
    {
        auto* button = static_cast<TransportPlayButton*>(widget());
        if (actionName == pressAction())
            button->click();
        else if (actionName == TransportPlayButton::stopActionName)
            Q_EMIT button->stopRequested();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* playButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TransportPlayButton::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new PlayButtonAccessible(static_cast<TransportPlayButton*>(object));
    return nullptr;
}

} // namespace

TransportPlayButton::TransportPlayButton(QWidget* parent)
    : QAbstractButton(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(playButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("playPause"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(localizedAppString(
        QStringLiteral("Click to play or pause. Hold to stop playback and turn off the sleep timer.")));
    setActive(false);

    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HoldToStopGesture::holdMilliseconds);
    connect(&m_holdTimer, &QTimer::timeout, this, &TransportPlayButton::holdElapsed);
}

void TransportPlayButton::setActive(bool active)
{
    m_active = active;
    setAccessibleName(localizedAppString(active ? QStringLiteral("Pause") : QStringLiteral("Play")));
    update();
}

QSize TransportPlayButton::sizeHint() const
{
    return {symbolFrame.width() + 2 * horizontalPadding, symbolFrame.height() + 2 * verticalPadding};
}

void TransportPlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF key = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(key, cornerRadius, cornerRadius);
    painter.fillPath(path, isDown() ? keyColor.lighter(160) : keyColor);
    if (isDarkPalette(palette())) {
        // The key keeps its colour in the dark scheme; a faint rim keeps it apart from the bar.
        painter.setPen(QPen(QColor(255, 255, 255, 38), 1));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(path);
    }
    const QRectF symbol(key.center().x() - symbolSize / 2.0, key.center().y() - symbolSize / 2.0, symbolSize,
                        symbolSize);
    paintSymbol(painter, m_active ? QStringLiteral("pause-fill") : QStringLiteral("play-fill"), symbol, Qt::white);
}

void TransportPlayButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_gesture.press(event->position());
        m_holdTimer.start();
    }
    QAbstractButton::mousePressEvent(event);
}

void TransportPlayButton::mouseMoveEvent(QMouseEvent* event)
{
    m_gesture.move(event->position());
    if (!m_gesture.isArmed())
        m_holdTimer.stop();
    QAbstractButton::mouseMoveEvent(event);
}

void TransportPlayButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    m_holdTimer.stop();
    if (m_gesture.release() == HoldToStopGesture::Release::swallowed) {
        // The hold already stopped playback: this release must not toggle it again.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void TransportPlayButton::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(localizedAppString(stopActionName), this, &TransportPlayButton::stopRequested);
    menu.exec(event->globalPos());
}

void TransportPlayButton::holdElapsed()
{
    if (m_gesture.fire())
        Q_EMIT stopRequested();
}

} // namespace lumavoce
