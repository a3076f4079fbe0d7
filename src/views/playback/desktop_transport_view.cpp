#include "views/playback/desktop_transport_view.h"

#include "foundation/localized_text.h"
#include "library/appearance/theme_colors.h"
#include "library/order/playback_time.h"
#include "playback/playback_rate.h"
#include "views/playback/eliding_label.h"
#include "views/playback/position_slider.h"
#include "views/playback/transport_play_button.h"
#include "views/playback/transport_sleep_button.h"
#include "views/playback/transport_texts.h"
#include "views/toolkit/player_model.h"
#include "views/toolkit/store_model.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/view_clock.h"
#include "services/notifications/desktop_notifications.h"
#include "views/view_palette.h"
#include "views/view_symbols.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumavoce {

namespace {

constexpr int controlsHeight = 44;
constexpr int transportWidth = 180;
constexpr int timeWidth = 48;
constexpr int speedLabelWidth = 44;
constexpr int fadeMilliseconds = 220;
constexpr int sleepSymbolSize = 20;
constexpr double materialOpacity = 0.78;

constexpr std::array sleepTimerOptions{SleepTimerOption::off, SleepTimerOption::fifteenMinutes,
                                       SleepTimerOption::thirtyMinutes, SleepTimerOption::oneHour,
                                       SleepTimerOption::endOfChapter};

bool isTimed(SleepTimerOption option)
{
    return option == SleepTimerOption::fifteenMinutes || option == SleepTimerOption::thirtyMinutes
        || option == SleepTimerOption::oneHour;
}

QToolButton* borderlessButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A menu button shows its own label, not the style's drop-down arrow.
void dropMenuIndicator(QToolButton& button)
{
    button.setPopupMode(QToolButton::InstantPopup);
    button.setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}

} // namespace

DesktopTransportView::DesktopTransportView(StoreModel& store, DesktopNotifications& notifications,
                                           const ViewClock& clock, AccessibilityFlags accessibility, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_clock(clock)
    , m_accessibility(accessibility)
    , m_chrome(now())
{
    setObjectName(QStringLiteral("playbackBar"));
    setAttribute(Qt::WA_Hover);
    if (const auto book = m_store.activeBook())
        m_activeBookID = book->id;

    buildControls();
    buildMenus();
    connectModels();
    connect(&notifications, &DesktopNotifications::posted, this, [this](const QString& name, const QVariantMap& info) {
        if (name == DesktopNotifications::readerInteraction)
            readerInteraction(info);
    });

    m_clockTimer.setInterval(TransportChromeModel::tickMilliseconds);
    connect(&m_clockTimer, &QTimer::timeout, this, [this] { chromeTick(now()); });

    refreshStatus();
    refreshTransport();
    refreshSpeed();
    refreshSleepTimer();
    refreshPosition();
}

DesktopTransportView::~DesktopTransportView() = default;

PlayerModel& DesktopTransportView::player() const
{
    return m_store.player();
}

QDateTime DesktopTransportView::now() const
{
    // The views' monotonic clock as a point in time; only differences between these matter.
    return QDateTime::fromMSecsSinceEpoch(std::llround(m_clock.now() * 1000), Qt::UTC);
}

TransportChromeInputs DesktopTransportView::chromeInputs() const
{
    return {.showsReader = m_store.showsReader(),
            .state = player().state(),
            .isSeeking = m_seek.isSeeking(),
            .voiceOverEnabled = m_accessibility.screenReader,
            .hasErrorMessage = player().errorMessage().has_value(),
            .hasFallbackNotice = player().fallbackNotice().has_value(),
            .textSelection = m_textSelection};
}

bool DesktopTransportView::isChromeVisible() const
{
    return m_chrome.isChromeVisible(chromeInputs());
}

void DesktopTransportView::setAccessibility(AccessibilityFlags flags)
{
    m_accessibility = flags;
    applyChromeVisibility();
    update();
}

void DesktopTransportView::buildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 16, 26, 16);
    column->setSpacing(11);

    auto* controls = new QWidget(this);
    controls->setFixedHeight(controlsHeight);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Status column: the two sides share what the transport buttons leave, equally.
    auto* statusColumn = new QWidget(controls);
    statusColumn->setObjectName(QStringLiteral("statusColumn"));
    statusColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* statusLayout = new QVBoxLayout(statusColumn);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(3);
    statusLayout->addStretch(1);
    m_title = new ElidingLabel(statusColumn);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(textFont(TextStyle::callout, QFont::Medium));
    m_status = new ElidingLabel(statusColumn);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(textFont(TextStyle::caption));
    statusLayout->addWidget(m_title);
    statusLayout->addWidget(m_status);
    statusLayout->addStretch(1);

    auto* transport = new QWidget(controls);
    transport->setFixedWidth(transportWidth);
    auto* transportRow = new QHBoxLayout(transport);
    transportRow->setContentsMargins(0, 0, 0, 0);
    transportRow->setSpacing(18);
    m_skipBack = borderlessButton(QStringLiteral("skipBackward"), transport);
    m_skipBack->setToolTip(localizedAppString(QStringLiteral("Back 15 seconds")));
    m_skipBack->setAccessibleName(localizedAppString(QStringLiteral("Back 15 seconds")));
    m_playPause = new TransportPlayButton(transport);
    m_skipForward = borderlessButton(QStringLiteral("skipForward"), transport);
    m_skipForward->setToolTip(localizedAppString(QStringLiteral("Forward 15 seconds")));
    m_skipForward->setAccessibleName(localizedAppString(QStringLiteral("Forward 15 seconds")));
    const int symbol = qRound(textStyleEntry(TextStyle::title2).pixelSize) + 6;
    for (QToolButton* button : {m_skipBack, m_skipForward})
        button->setIconSize({symbol, symbol});
    transportRow->addStretch(1);
    transportRow->addWidget(m_skipBack);
    transportRow->addWidget(m_playPause);
    transportRow->addWidget(m_skipForward);
    transportRow->addStretch(1);

    auto* menus = new QWidget(controls);
    menus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* menuRow = new QHBoxLayout(menus);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(14);
    m_speedButton = borderlessButton(QStringLiteral("playbackSpeed"), menus);
    m_speedButton->setToolTip(localizedAppString(QStringLiteral("Playback speed")));
    m_speedButton->setAccessibleName(localizedAppString(QStringLiteral("Playback speed")));
    m_speedButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_speedButton->setFont(monospacedDigitFont(TextStyle::body));
    m_speedButton->setMinimumWidth(speedLabelWidth);
    dropMenuIndicator(*m_speedButton);
    m_sleepButton = new TransportSleepButton(menus);
    m_sleepButton->setObjectName(QStringLiteral("sleepTimer"));
    m_sleepButton->setAutoRaise(true);
    m_sleepButton->setFocusPolicy(Qt::TabFocus);
    m_sleepButton->setToolTip(localizedAppString(QStringLiteral("Sleep timer")));
    m_sleepButton->setAccessibleName(localizedAppString(QStringLiteral("Sleep timer")));
    m_sleepButton->setFont(monospacedDigitFont(TextStyle::caption));
    m_sleepButton->setIconSize({sleepSymbolSize, sleepSymbolSize});
    dropMenuIndicator(*m_sleepButton);
    menuRow->addStretch(1);
    menuRow->addWidget(m_speedButton);
    menuRow->addWidget(m_sleepButton);

    row->addWidget(statusColumn, 1);
    row->addWidget(transport);
    row->addWidget(menus, 1);
    column->addWidget(controls);

    m_positionRow = new QWidget(this);
    m_positionRow->setObjectName(QStringLiteral("positionRow"));
    auto* positionLayout = new QHBoxLayout(m_positionRow);
    positionLayout->setContentsMargins(0, 0, 0, 0);
    positionLayout->setSpacing(12);
    m_elapsedLabel = new QLabel(m_positionRow);
    m_elapsedLabel->setObjectName(QStringLiteral("elapsedTime"));
    m_elapsedLabel->setFixedWidth(timeWidth);
    m_elapsedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_slider = new PositionSlider(m_positionRow);
    m_slider->setObjectName(QStringLiteral("readingPosition"));
    m_slider->setAccessibleName(localizedAppString(QStringLiteral("Reading position")));
    m_slider->setSingleStep(5000);
    m_slider->setPageStep(15000);
    m_totalLabel = new QLabel(m_positionRow);
    m_totalLabel->setObjectName(QStringLiteral("totalTime"));
    m_totalLabel->setFixedWidth(timeWidth);
    m_totalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {m_elapsedLabel, m_totalLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(monospacedDigitFont(TextStyle::caption));
    }
    positionLayout->addWidget(m_elapsedLabel);
    positionLayout->addWidget(m_slider, 1);
    positionLayout->addWidget(m_totalLabel);
    column->addWidget(m_positionRow);

    m_rowOpacity = new QGraphicsOpacityEffect(m_positionRow);
    m_rowOpacity->setOpacity(1);
    m_rowOpacity->setEnabled(false);
    m_positionRow->setGraphicsEffect(m_rowOpacity);

    connect(m_skipBack, &QToolButton::clicked, this, [this] { skip(-skipSeconds); });
    connect(m_skipForward, &QToolButton::clicked, this, [this] { skip(skipSeconds); });
    connect(m_playPause, &TransportPlayButton::clicked, this, [this] {
        noteInteraction();
        m_store.togglePlayback();
    });
    connect(m_playPause, &TransportPlayButton::stopRequested, this, &DesktopTransportView::stop);
    connect(m_slider, &QSlider::sliderPressed, this, &DesktopTransportView::sliderPressed);
    connect(m_slider, &QSlider::sliderMoved, this, &DesktopTransportView::sliderMoved);
    connect(m_slider, &QSlider::sliderReleased, this, &DesktopTransportView::sliderReleased);
    connect(m_slider, &QSlider::actionTriggered, this, &DesktopTransportView::sliderAction);
    connect(m_slider, &PositionSlider::clickedTo, this, [this](int milliseconds) {
        noteInteraction();
        player().seekToElapsed(transportSliderSeconds(milliseconds));
    });

    changeEvent(nullptr);
}

void DesktopTransportView::buildMenus()
{
    m_speedMenu = new QMenu(this);
    m_speedMenu->setObjectName(QStringLiteral("speedMenu"));
    for (const float rate : playbackRateSteps) {
        QAction* item = m_speedMenu->addAction(speedItemText(rate));
        item->setCheckable(true);
        item->setData(rate);
        connect(item, &QAction::triggered, this, [this, rate] {
            noteInteraction();
            m_store.setPreferredPlaybackRate(rate);
            refreshSpeed();
        });
    }
    m_speedButton->setMenu(m_speedMenu);
    m_speedMenu->installEventFilter(this);

    m_sleepMenu = new QMenu(this);
    m_sleepMenu->setObjectName(QStringLiteral("sleepMenu"));
    for (const SleepTimerOption option : sleepTimerOptions) {
        QAction* item = m_sleepMenu->addAction(localizedAppString(sleepTimerItemKey(option)));
        item->setCheckable(true);
        item->setData(static_cast<int>(option));
        connect(item, &QAction::triggered, this, [this, option] {
            noteInteraction();
            player().setSleepTimer(option);
            refreshSleepTimer();
        });
    }
    m_sleepButton->setMenu(m_sleepMenu);
    m_sleepMenu->installEventFilter(this);
}

bool DesktopTransportView::eventFilter(QObject* watched, QEvent* event)
{
    // The bar lies along the window's bottom edge: its menus open upwards from their button,
    // right-aligned to it and kept inside the window, rather than running past its bottom.
    if (event->type() == QEvent::Show && (watched == m_speedMenu || watched == m_sleepMenu)) {
        auto* menu = static_cast<QMenu*>(watched);
        const QWidget* button = watched == m_speedMenu ? static_cast<QWidget*>(m_speedButton) : m_sleepButton;
        const QRect frame = window()->geometry();
        const QPoint buttonTopRight = button->mapToGlobal(QPoint(button->width(), 0));
        const QSize size = menu->sizeHint().expandedTo(menu->size());
        int x = buttonTopRight.x() - size.width();
        x = std::max(frame.left(), std::min(x, frame.right() + 1 - size.width()));
        const int y = std::max(frame.top(), buttonTopRight.y() - size.height());
        menu->move(x, y);
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopTransportView::connectModels()
{
    PlayerModel& model = player();
    connect(&model, &PlayerModel::stateChanged, this, [this] {
        refreshStatus();
        refreshTransport();
        noteInteraction();
    });
    connect(&model, &PlayerModel::elapsedChanged, this, &DesktopTransportView::refreshPosition);
    connect(&model, &PlayerModel::durationChanged, this, &DesktopTransportView::refreshPosition);
    connect(&model, &PlayerModel::rateChanged, this, &DesktopTransportView::refreshSpeed);
    connect(&model, &PlayerModel::sleepTimerOptionChanged, this, &DesktopTransportView::refreshSleepTimer);
    connect(&model, &PlayerModel::sleepTimerRemainingChanged, this, &DesktopTransportView::refreshSleepTimer);
    connect(&model, &PlayerModel::errorMessageChanged, this, &DesktopTransportView::applyChromeVisibility);
    connect(&model, &PlayerModel::fallbackNoticeChanged, this, &DesktopTransportView::applyChromeVisibility);
    connect(&m_store, &StoreModel::activeBookChanged, this, &DesktopTransportView::activeBookChanged);
    connect(&m_store, &StoreModel::showsReaderChanged, this, [this] {
        refreshStatus();
        applyChromeVisibility();
        update();
    });
}

void DesktopTransportView::noteInteraction()
{
    m_chrome.noteInteraction(now(), player().state());
    applyChromeVisibility();
}

void DesktopTransportView::chromeTick(const QDateTime& t)
{
    if (m_chrome.chromeTick(t))
        applyChromeVisibility();
    // The deadline is a point in time: the remaining time falls, and the timer fires, also while
    // paused. The end-of-chapter option is the player's own business.
    if (isTimed(player().sleepTimerOption()))
        player().checkSleepTimer();
}

void DesktopTransportView::stop()
{
    noteInteraction();
    player().stop();
    m_store.saveLatestPosition();
}

void DesktopTransportView::skip(double seconds)
{
    noteInteraction();
    player().updatePosition();
    // The player clamps into the book.
    player().seekToElapsed(player().elapsed() + seconds);
}

void DesktopTransportView::sliderPressed()
{
    noteInteraction();
    m_seek.begin(player().elapsed());
    applyChromeVisibility();
    refreshPosition();
}

void DesktopTransportView::sliderMoved(int milliseconds)
{
    m_seek.move(transportSliderSeconds(milliseconds));
    refreshPosition();
}

void DesktopTransportView::sliderReleased()
{
    noteInteraction();
    const std::optional<double> target = m_seek.end();
    if (target)
        player().seekToElapsed(*target);
    applyChromeVisibility();
    refreshPosition();
}

void DesktopTransportView::sliderAction(int action)
{
    // Drags commit on release; a click on the groove or an arrow key seeks at once, once.
    if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction || m_seek.isSeeking())
        return;
    noteInteraction();
    player().seekToElapsed(transportSliderSeconds(m_slider->sliderPosition()));
}

void DesktopTransportView::readerInteraction(const QVariantMap& userInfo)
{
    if (const std::optional<bool> selection = DesktopNotifications::textSelectionOf(userInfo))
        m_textSelection = *selection;
    noteInteraction();
}

void DesktopTransportView::activeBookChanged()
{
    std::optional<QUuid> id;
    if (const auto book = m_store.activeBook())
        id = book->id;
    refreshStatus();
    if (id == m_activeBookID)
        return;
    m_activeBookID = id;
    m_textSelection = false;
    noteInteraction();
}

void DesktopTransportView::refreshStatus()
{
    const bool inLibrary = !m_store.showsReader();
    m_title->setVisible(inLibrary);
    std::optional<QString> name;
    if (const auto book = m_store.activeBook())
        name = book->displayName;
    m_title->setFullText(transportTitle(name));
    m_status->setFullText(transportStatus(player().state()));
}

void DesktopTransportView::refreshTransport()
{
    m_playPause->setActive(player().isActive());
}

void DesktopTransportView::refreshSpeed()
{
    const float rate = player().rate();
    m_speedButton->setText(speedMenuLabel(rate));
    for (QAction* item : m_speedMenu->actions())
        item->setChecked(item->data().toFloat() == rate);
}

void DesktopTransportView::refreshSleepTimer()
{
    const SleepTimerOption option = player().sleepTimerOption();
    const QString label = sleepTimerLabel(option, player().sleepTimerRemaining());
    const QColor ink = palette().color(QPalette::ButtonText);
    const bool set = option != SleepTimerOption::off;
    m_sleepButton->setIcon(symbolIcon(set ? QStringLiteral("moon-zzz-fill") : QStringLiteral("moon"), ink,
                                      secondaryTextColor(palette()), sleepSymbolSize));
    m_sleepButton->setText(set ? label : QString());
    m_sleepButton->setToolButtonStyle(set ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_sleepButton->setAccessibleValue(label);
    for (QAction* item : m_sleepMenu->actions())
        item->setChecked(item->data().toInt() == static_cast<int>(option));
}

void DesktopTransportView::refreshPosition()
{
    const double duration = player().duration();
    const double shown = m_seek.displayed(player().elapsed());
    m_elapsedLabel->setText(formattedPlaybackTime(shown));
    m_totalLabel->setText(formattedPlaybackTime(duration));
    m_slider->setRange(0, transportSliderMilliseconds(transportSliderUpperBound(duration)));
    if (!m_seek.isSeeking())
        m_slider->setValue(transportSliderMilliseconds(shown));
}

void DesktopTransportView::applyChromeVisibility()
{
    const bool visible = isChromeVisible();
    if (visible == m_rowShown)
        return;
    m_rowShown = visible;
    if (m_rowFade)
        m_rowFade->stop();
    if (m_accessibility.reduceMotion || !isVisible()) {
        m_rowOpacity->setEnabled(false);
        m_positionRow->setVisible(visible);
        return;
    }
    m_rowOpacity->setEnabled(true);
    if (visible) {
        m_rowOpacity->setOpacity(0);
        m_positionRow->setVisible(true);
    }
    auto* fade = new QPropertyAnimation(m_rowOpacity, "opacity", this);
    fade->setDuration(fadeMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setEndValue(visible ? 1.0 : 0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_rowShown)
            m_positionRow->setVisible(false);
        m_rowOpacity->setOpacity(1);
        m_rowOpacity->setEnabled(false);
    });
    m_rowFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopTransportView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = isDarkPalette(palette());
    QColor fill;
    if (m_accessibility.reduceTransparency) {
        fill = m_store.showsReader() ? readerBackgroundColor(dark) : libraryBackgroundColor(dark);
    } else {
        fill = palette().color(QPalette::Window);
        fill.setAlphaF(materialOpacity);
    }
    painter.fillRect(rect(), fill);
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(dark ? 0.18F : 0.12F);
    painter.fillRect(QRect(0, 0, width(), 1), divider);
}

void DesktopTransportView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    noteInteraction();
}

void DesktopTransportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_clockTimer.start();
        noteInteraction();
    }
}

void DesktopTransportView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_clockTimer.stop();
}

void DesktopTransportView::changeEvent(QEvent* event)
{
    if (event)
        QWidget::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange)
        return;
    const QColor ink = palette().color(QPalette::ButtonText);
    const QColor faint = secondaryTextColor(palette());
    m_skipBack->setIcon(symbolIcon(QStringLiteral("skip-back-15"), ink, faint, m_skipBack->iconSize().width()));
    m_skipForward->setIcon(
        symbolIcon(QStringLiteral("skip-forward-15"), ink, faint, m_skipForward->iconSize().width()));
    for (QLabel* label : std::initializer_list<QLabel*>{m_status, m_elapsedLabel, m_totalLabel}) {
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, faint);
        label->setPalette(secondary);
    }
    if (m_sleepMenu)
        refreshSleepTimer();
}

} // namespace lumavoce
