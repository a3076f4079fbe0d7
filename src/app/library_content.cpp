#include "app/library_content.h"

#include "app/desktop_session.h"
#include "app/library_unavailable_view.h"
#include "app/notifications/desktop_notifications.h"
#include "app/store_commands.h"
#include "views/library/app_store_library_access.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_file_picker.h"

#include <QUrl>

namespace lumavoce {

namespace {

QWidget* makeLibraryScreen(DesktopSession& session, AppStore& store, DesktopNotifications& notifications,
                           const std::function<void()>& openSettings, QWidget* parent)
{
    AppStoreLibraryActions actions;
    actions.openSettings = openSettings;
    // Each file is its own selection, as files handed in from outside are.
    actions.importFiles = [&session](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            if (AppStore* current = session.store(); current != nullptr && url.isLocalFile())
                session.commands().importFiles(*current, QStringList{url.toLocalFile()});
    };
    auto* access = new AppStoreLibraryAccess(store, std::move(actions));
    auto* screen = new DesktopLibraryView(*access, nullptr, nullptr, parent);
    access->setParent(screen);
    for (const QString& name : {DesktopNotifications::showLibrary, DesktopNotifications::searchLibrary,
                                DesktopNotifications::showReadingChecks})
        notifications.subscribe(name, screen, [screen](const DesktopNotification& notification) {
            screen->handleCommand(notification.name);
        });
    return screen;
}

} // namespace

QWidget* makeLibraryContent(DesktopSession& session, DesktopNotifications& notifications,
                            const std::function<void()>& openSettings, QWidget* parent)
{
    if (AppStore* store = session.store())
        return makeLibraryScreen(session, *store, notifications, openSettings, parent);
    return new LibraryUnavailableView(session, parent);
}

} // namespace lumavoce
