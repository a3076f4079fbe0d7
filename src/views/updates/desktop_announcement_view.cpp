#include "views/updates/desktop_announcement_view.h"

#include "services/updates/desktop_updates.h"
#include "views/updates/news_link.h"
#include "views/updates/news_texts.h"
#include "views/updates/news_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumavoce {

DesktopAnnouncementView::DesktopAnnouncementView(UrlOpener& opener, DesktopChannel::Announcement announcement,
                                                 DesktopUpdates& updates, QWidget* parent)
    : RoundedPanel(10, 0.5, parent)
    , m_opener(opener)
    , m_announcement(std::move(announcement))
    , m_updates(updates)
{
    setObjectName(QStringLiteral("announcement"));
    setAccessibleName(m_announcement.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    m_title = newsLabel(TextStyle::headline);
    m_title->setText(m_announcement.title);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_dismiss = lumavoce::dismissButton(newsText::dismissAnnouncement());
    m_dismiss->setObjectName(QStringLiteral("dismissAnnouncement"));
    header->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_body = newsLabel(TextStyle::callout);
    m_body->setText(m_announcement.body);
    layout->addWidget(m_body);

    if (m_announcement.url) {
        m_link = lumavoce::linkButton(newsText::learnMore(updates.channelSettings().host));
        m_link->setObjectName(QStringLiteral("learnMore"));
        m_link->setFont(textFont(TextStyle::body));
        layout->addWidget(m_link, 0, Qt::AlignLeft);
        connect(m_link, &QPushButton::clicked, this, [this] { openLink(); });
    }

    const QString id = m_announcement.id;
    connect(m_dismiss, &QToolButton::clicked, this, [this, id] { m_updates.dismissAnnouncement(id); });
}

bool DesktopAnnouncementView::openLink()
{
    if (!m_announcement.url)
        return false;
    return openAnnouncementLink(m_updates, m_announcement.id, *m_announcement.url, m_opener);
}

void DesktopAnnouncementView::changeEvent(QEvent* event)
{
    RoundedPanel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshDismissButton(*m_dismiss);
}

} // namespace lumavoce
