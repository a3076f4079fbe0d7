#include "views/updates/desktop_news_banner.h"

#include "services/updates/desktop_updates.h"
#include "views/toolkit/rounded_panel.h"
#include "views/updates/desktop_announcement_view.h"
#include "views/updates/news_texts.h"
#include "views/updates/news_widgets.h"
#include "views/view_symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumavoce {

DesktopNewsBanner::DesktopNewsBanner(DesktopUpdates& updates, UrlOpener& opener, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("newsBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_notice = new RoundedPanel(10, 0.5);
    m_notice->setObjectName(QStringLiteral("updateNotice"));
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(12, 12, 12, 12);
    m_releaseIcon = new QLabel;
    notice->addWidget(m_releaseIcon, 0, Qt::AlignVCenter);
    m_releaseTitle = newsLabel(TextStyle::callout);
    m_releaseTitle->setObjectName(QStringLiteral("releaseTitle"));
    notice->addWidget(m_releaseTitle, 1, Qt::AlignVCenter);
    m_review = actionButton(newsText::reviewUpdate());
    m_review->setObjectName(QStringLiteral("reviewUpdate"));
    notice->addWidget(m_review, 0, Qt::AlignVCenter);
    m_dismissRelease = dismissButton(newsText::dismissUpdateNotice());
    m_dismissRelease->setObjectName(QStringLiteral("dismissUpdateNotice"));
    notice->addWidget(m_dismissRelease, 0, Qt::AlignVCenter);
    layout->addWidget(m_notice);

    connect(m_review, &QPushButton::clicked, this, [this] { m_updates.runUpdaterEntry(); });
    connect(m_dismissRelease, &QToolButton::clicked, this, [this] { m_updates.dismissRelease(); });

    for (auto signal : {&DesktopUpdates::channelChanged, &DesktopUpdates::dismissedIDsChanged,
                        &DesktopUpdates::dismissedReleaseChanged})
        connect(&m_updates, signal, this, &DesktopNewsBanner::redraw);
    m_redraw.setInterval(redrawIntervalMilliseconds);
    connect(&m_redraw, &QTimer::timeout, this, &DesktopNewsBanner::redraw);
    m_redraw.start();

    refreshColors();
    redraw();
}

QWidget* DesktopNewsBanner::updateNotice() const
{
    return m_notice;
}

bool DesktopNewsBanner::isEmpty() const
{
    return m_notice->isHidden() && !m_card;
}

void DesktopNewsBanner::redraw()
{
    const std::optional<DesktopChannel::Release> release = m_updates.bannerRelease();
    if (release)
        m_releaseTitle->setText(release->title);
    m_notice->setVisible(release.has_value());

    const QList<DesktopChannel::Announcement> visible = m_updates.visibleAnnouncements();
    const std::optional<DesktopChannel::Announcement> first =
        visible.isEmpty() ? std::nullopt : std::optional(visible.first());
    const bool same = m_card ? (first && m_card->announcement() == *first) : !first;
    if (!same) {
        // The old card may be the one whose dismiss button is still delivering its click.
        if (m_card) {
            m_card->hide();
            m_card->deleteLater();
            m_card = nullptr;
        }
        if (first) {
            m_card = new DesktopAnnouncementView(m_opener, *first, m_updates, this);
            layout()->addWidget(m_card);
        }
    }
    // A parentless banner is not shown as a window of its own; its holder shows it.
    if (parentWidget() || isEmpty())
        setHidden(isEmpty());
}

void DesktopNewsBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void DesktopNewsBanner::refreshColors()
{
    m_releaseIcon->setPixmap(symbolPixmap(QStringLiteral("arrow-down-circle"), 16,
                                          palette().color(QPalette::WindowText), devicePixelRatioF()));
    refreshDismissButton(*m_dismissRelease);
}

} // namespace lumavoce
