#include "app/library_content.h"

#include "app/desktop_session.h"
#include "app/library_screen_host.h"
#include "app/library_unavailable_view.h"

namespace lumavoce {

QWidget* makeLibraryContent(DesktopSession& session, DesktopNotifications& notifications,
                            const std::function<void()>& openSettings, QWidget* parent, const ViewClock* clock)
{
    if (AppStore* store = session.store())
        return new LibraryScreenHost(*store, session.updates(), notifications, openSettings, parent, clock);
    return new LibraryUnavailableView(session, parent);
}

} // namespace lumavoce
