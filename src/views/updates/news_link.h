#pragma once

// The announcement card's link: opened only while the card's announcement is still visible now
// (a card can outlive its time window until the next redraw, or be dismissed elsewhere) and only
// when the link passes the channel's link rule; then only through the URL opener, never a shell.

#include "services/updates/desktop_channel.h"

namespace lumavoce {

class DesktopUpdates;
class UrlOpener;

// True when the link was handed to the opener.
bool openAnnouncementLink(const DesktopUpdates& updates, const QString& announcementID,
                          const DesktopChannel::Link& link, UrlOpener& opener);

} // namespace lumavoce
