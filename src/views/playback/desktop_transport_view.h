#pragma once

// The playback bar along the bottom of the library window: title (library only) and status,
// skip back and forward 15 s, play and pause (hold to stop), the speed and sleep-timer menus,
// and a position row with the elapsed time, a slider and the total time. In the reader, while a
// book plays, the position row fades out 4 s after the last interaction (TransportChromeModel)
// and comes back with the next one.
//
// The bar keeps only transient state; it reads and commands the store and its player through
// the views' narrow models, and never disables a control: what cannot act is ignored there.
// GUI thread only; the store, the notifications and the clock must outlive the bar.

#include "views/playback/transport_chrome_model.h"
#include "views/playback/transport_seek.h"
#include "views/toolkit/accessibility_flags.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QSlider;
class QToolButton;

namespace lumavoce {

class ElidingLabel;
class PositionSlider;
class PlayerModel;
class StoreModel;
class TransportPlayButton;
class TransportSleepButton;
class ViewClock;
class DesktopNotifications;

class DesktopTransportView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double skipSeconds = 15;

    DesktopTransportView(StoreModel& store, DesktopNotifications& notifications, const ViewClock& clock,
                         AccessibilityFlags accessibility, QWidget* parent = nullptr);
    ~DesktopTransportView() override;

    // The bar's own state, for the hosting screen and tests.
    bool isChromeVisible() const;
    const TransportChromeModel& chromeModel() const { return m_chrome; }
    bool textSelection() const { return m_textSelection; }
    bool isSeeking() const { return m_seek.isSeeking(); }
    const AccessibilityFlags& accessibility() const { return m_accessibility; }
    void setAccessibility(AccessibilityFlags flags);

    // An interaction now: shows the position row and, while playing, starts a new countdown.
    void noteInteraction();
    // One step of the bar's clock, at `t` (the timer passes the clock's now).
    void chromeTick(const QDateTime& t);
    // Hold-to-stop: stops playback for good, turns the sleep timer off and saves the position.
    void stop();

    QMenu* speedMenu() const { return m_speedMenu; }
    QMenu* sleepMenu() const { return m_sleepMenu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlayerModel& player() const;
    QDateTime now() const;
    TransportChromeInputs chromeInputs() const;

    void buildControls();
    void buildMenus();
    void connectModels();

    void skip(double seconds);
    void sliderPressed();
    void sliderMoved(int milliseconds);
    void sliderReleased();
    // Arrow keys and page keys seek at once; a click on the groove goes to its spot.
    void sliderAction(int action);
    void readerInteraction(const QVariantMap& userInfo);
    void activeBookChanged();

    void refreshStatus();
    void refreshTransport();
    void refreshSpeed();
    void refreshSleepTimer();
    void refreshPosition();
    // Shows or hides the position row to match isChromeVisible, fading unless motion is reduced.
    void applyChromeVisibility();

    StoreModel& m_store;
    const ViewClock& m_clock;
    AccessibilityFlags m_accessibility;

    TransportChromeModel m_chrome;
    TransportSeek m_seek;
    bool m_textSelection = false;
    std::optional<QUuid> m_activeBookID;
    bool m_appeared = false;
    QTimer m_clockTimer;

    ElidingLabel* m_title = nullptr;
    ElidingLabel* m_status = nullptr;
    QToolButton* m_skipBack = nullptr;
    TransportPlayButton* m_playPause = nullptr;
    QToolButton* m_skipForward = nullptr;
    QToolButton* m_speedButton = nullptr;
    QMenu* m_speedMenu = nullptr;
    TransportSleepButton* m_sleepButton = nullptr;
    QMenu* m_sleepMenu = nullptr;
    QWidget* m_positionRow = nullptr;
    QLabel* m_elapsedLabel = nullptr;
    PositionSlider* m_slider = nullptr;
    QLabel* m_totalLabel = nullptr;
    QGraphicsOpacityEffect* m_rowOpacity = nullptr;
    QPointer<QPropertyAnimation> m_rowFade;
    bool m_rowShown = true;
};

} // namespace lumavoce
