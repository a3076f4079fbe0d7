#include "views/updates/desktop_updates_pane.h"

#include "services/updates/desktop_updates.h"
#include "views/toolkit/busy_spinner.h"
#include "views/updates/desktop_announcement_view.h"
#include "views/updates/news_texts.h"
#include "views/updates/news_widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumavoce {

DesktopUpdatesPane::DesktopUpdatesPane(DesktopUpdates& updates, UrlOpener& opener, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("updatesPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("updatesPaneContent"));
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(18, 18, 18, 18);
    m_stack->setSpacing(18);

    auto* heading = newsLabel(TextStyle::title2, QFont::DemiBold);
    heading->setText(newsText::heading());
    m_stack->addWidget(heading);

    m_automatic = new QCheckBox(newsText::automaticChecks());
    m_automatic->setObjectName(QStringLiteral("automaticChecks"));
    m_stack->addWidget(m_automatic);

    m_privacy = newsLabel(TextStyle::caption);
    m_privacy->setObjectName(QStringLiteral("updatesPrivacy"));
    m_privacy->setText(updates.hasChannel() ? newsText::privacy(updates.channelSettings().host)
                                            : newsText::noChannel());
    m_stack->addWidget(m_privacy);
    // Without a channel there is nothing to switch on or refresh.
    m_automatic->setVisible(updates.hasChannel());

    auto* buttons = new QHBoxLayout;
    m_checkForUpdates = actionButton(newsText::checkForUpdates());
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    buttons->addWidget(m_checkForUpdates, 0, Qt::AlignVCenter);
    m_refresh = actionButton(newsText::refreshNews());
    m_refresh->setObjectName(QStringLiteral("refreshNews"));
    buttons->addWidget(m_refresh, 0, Qt::AlignVCenter);
    m_refresh->setVisible(updates.hasChannel());
    m_spinner = new BusySpinner;
    m_spinner->setObjectName(QStringLiteral("newsCheckSpinner"));
    buttons->addWidget(m_spinner, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_stack->addLayout(buttons);

    m_status = newsLabel(TextStyle::callout);
    m_status->setObjectName(QStringLiteral("updatesStatus"));
    m_stack->addWidget(m_status);

    m_release = new QWidget;
    m_release->setObjectName(QStringLiteral("availableRelease"));
    auto* release = new QVBoxLayout(m_release);
    release->setContentsMargins(0, 0, 0, 0);
    release->setSpacing(8);
    m_releaseTitle = newsLabel(TextStyle::headline);
    release->addWidget(m_releaseTitle);
    m_releaseVersion = newsLabel(TextStyle::caption);
    release->addWidget(m_releaseVersion);
    m_releaseNotes = newsLabel(TextStyle::body);
    m_releaseNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    release->addWidget(m_releaseNotes);
    m_reviewSigned = actionButton(newsText::reviewSignedUpdate());
    m_reviewSigned->setObjectName(QStringLiteral("reviewSignedUpdate"));
    release->addWidget(m_reviewSigned, 0, Qt::AlignLeft);
    m_stack->addWidget(m_release);

    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(18);
    m_stack->addLayout(m_cardsLayout);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_stack->addWidget(divider);

    m_footer = newsLabel(TextStyle::caption);
    m_footer->setText(newsText::footer());
    m_stack->addWidget(m_footer);
    m_stack->addStretch(1);
    m_scroll->setWidget(content);
    // The pane shows the background of the page it sits on (a tab of the settings) like the
    // pages beside it: neither the scroll area nor its widget paints one of its own.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_updates.setAutomaticallyChecks(on); });
    connect(m_checkForUpdates, &QPushButton::clicked, this, [this] { m_updates.runUpdaterEntry(); });
    connect(m_reviewSigned, &QPushButton::clicked, this, [this] { m_updates.runUpdaterEntry(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_updates.check(true); });

    for (auto signal :
         {&DesktopUpdates::automaticallyChecksChanged, &DesktopUpdates::channelChanged,
          &DesktopUpdates::isCheckingChanged, &DesktopUpdates::statusChanged, &DesktopUpdates::dismissedIDsChanged})
        connect(&m_updates, signal, this, &DesktopUpdatesPane::redraw);
    m_redraw.setInterval(redrawIntervalMilliseconds);
    connect(&m_redraw, &QTimer::timeout, this, &DesktopUpdatesPane::redraw);
    m_redraw.start();

    refreshColors();
    redraw();
}

QList<DesktopAnnouncementView*> DesktopUpdatesPane::announcementViews() const
{
    QList<DesktopAnnouncementView*> views;
    for (const QPointer<DesktopAnnouncementView>& card : m_cards)
        if (card)
            views.append(card);
    return views;
}

void DesktopUpdatesPane::redraw()
{
    {
        const QSignalBlocker quiet(m_automatic);
        m_automatic->setChecked(m_updates.automaticallyChecks());
    }
    const bool checking = m_updates.isChecking();
    m_refresh->setEnabled(!checking);
    m_spinner->setVisible(checking);

    const QString status = newsText::controllerText(m_updates.status());
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());

    const std::optional<DesktopChannel::Release> release = m_updates.availableRelease();
    if (release) {
        m_releaseTitle->setText(release->title);
        m_releaseVersion->setText(newsText::versionLine(release->version, release->build));
        m_releaseNotes->setText(release->notes);
    }
    m_release->setVisible(release.has_value());
    refreshAnnouncements();
}

void DesktopUpdatesPane::refreshAnnouncements()
{
    const QList<DesktopChannel::Announcement> visible = m_updates.visibleAnnouncements();
    if (visible == m_shown)
        return;
    m_shown = visible;
    // A card may be the one whose dismiss button is still delivering its click: it goes later.
    for (const QPointer<DesktopAnnouncementView>& card : std::as_const(m_cards))
        if (card) {
            card->hide();
            card->deleteLater();
        }
    m_cards.clear();
    for (const DesktopChannel::Announcement& announcement : visible) {
        auto* card = new DesktopAnnouncementView(m_opener, announcement, m_updates);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
}

void DesktopUpdatesPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void DesktopUpdatesPane::refreshColors()
{
    for (QLabel* label : {m_privacy, m_status, m_releaseVersion, m_footer})
        tintSecondary(*label, palette());
}

} // namespace lumavoce
