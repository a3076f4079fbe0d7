#include "views/updates/news_link.h"

#include "services/updates/desktop_updates.h"
#include "views/toolkit/url_opener.h"

#include <algorithm>

namespace lumavoce {

bool openAnnouncementLink(const DesktopUpdates& updates, const QString& announcementID,
                          const DesktopChannel::Link& link, UrlOpener& opener)
{
    const QList<DesktopChannel::Announcement> visible = updates.visibleAnnouncements();
    const bool stillVisible =
        std::any_of(visible.begin(), visible.end(),
                    [&](const DesktopChannel::Announcement& item) { return item.id == announcementID; });
    if (!stillVisible || !DesktopChannel::isAllowedURL(link, updates.channelSettings()))
        return false;
    opener.open(link.url);
    return true;
}

} // namespace lumavoce
