#include "app/library_content.h"

#include "app/desktop_session.h"
#include "app/library_placeholder_view.h"
#include "app/library_unavailable_view.h"

namespace lumavoce {

QWidget* makeLibraryContent(DesktopSession& session, DesktopNotifications& notifications, QWidget* parent)
{
    (void)notifications;
    if (AppStore* store = session.store())
        return new LibraryPlaceholderView(*store, parent);
    return new LibraryUnavailableView(session, parent);
}

} // namespace lumavoce
