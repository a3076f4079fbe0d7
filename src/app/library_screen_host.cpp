#include "app/library_screen_host.h"

#include "services/notifications/desktop_notifications.h"
#include "services/updates/desktop_updates.h"
#include "library/store/app_store.h"
#include "app/wiring/app_store_library_access.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_file_picker.h"
#include "views/playback/desktop_transport_view.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/sheets/desktop_reading_checks_view.h"
#include "views/toolkit/accessibility_flags.h"
#include "views/toolkit/url_opener.h"
#include "app/wiring/app_store_model.h"
#include "views/toolkit/application_activity.h"
#include "views/toolkit/view_clock.h"
#include "services/notifications/desktop_notifications.h"
#include "views/updates/desktop_announcement_view.h"
#include "views/updates/desktop_news_banner.h"

#include <QVBoxLayout>

namespace lumavoce {

namespace {

AppStoreLibraryActions storeActions(AppStore& store, DesktopUpdates* updates, std::function<void()> openSettings)
{
    QPointer<AppStore> weak(&store);
    AppStoreLibraryActions actions;
    actions.preparePlayback = [weak](DocumentRecord& record) {
        if (weak)
            weak->reading().preparePlayback(&record);
    };
    actions.listen = [weak](DocumentRecord& record) {
        if (weak)
            weak->reading().listen(&record);
    };
    actions.removeDocument = [weak](DocumentRecord& record) {
        if (weak)
            weak->removeDocument(&record);
    };
    actions.importFiles = [weak](const QList<QUrl>& urls) {
        if (weak)
            weak->imports().importFiles(urls);
    };
    actions.retryFailedImports = [weak] {
        if (weak)
            weak->imports().retryPendingImports();
    };
    actions.discardFailedImports = [weak] {
        if (weak)
            weak->imports().removeFailedCopies();
    };
    actions.openSettings = std::move(openSettings);
    actions.checkForUpdatesIfDue = [updates = QPointer<DesktopUpdates>(updates)] {
        if (updates)
            updates->checkIfDue();
    };
    return actions;
}

} // namespace

LibraryScreenHost::LibraryScreenHost(AppStore& store, DesktopUpdates* updates, DesktopNotifications& notifications,
                                     std::function<void()> openSettings, QWidget* parent, const ViewClock* clock)
    : QWidget(parent)
    , m_model(new AppStoreModel(store, this))
    , m_activity(new QtApplicationActivity(this))
    , m_access(new AppStoreLibraryAccess(store, storeActions(store, updates, std::move(openSettings)), this))
{
    setObjectName(QStringLiteral("libraryScreenHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_library = new DesktopLibraryView(*m_access, nullptr, nullptr, this);
    const ViewClock& viewClock = clock != nullptr ? *clock : ViewClock::system();
    m_library->setReaderView(new DesktopReaderScreen(*m_model, notifications, *m_activity, viewClock));
    m_library->setPlaybackBar(
        new DesktopTransportView(*m_model, notifications, viewClock, AccessibilityFlags::system()));
    QPointer<AppStoreModel> model(m_model);
    m_library->setReadingChecksFactory([model](QWidget* parent) -> QDialog* {
        return model ? new DesktopReadingChecksView(model->player(), parent) : nullptr;
    });
    if (updates != nullptr)
        m_library->setNewsBanner(new DesktopNewsBanner(*updates, UrlOpener::desktop()));
    layout->addWidget(m_library);
    observeLibraryCommands(notifications);
}

LibraryScreenHost::~LibraryScreenHost() = default;

void LibraryScreenHost::observeLibraryCommands(DesktopNotifications& notifications)
{
    // The menus' library commands; the reader and the playback bar observe the centre themselves.
    for (const QString& name : {DesktopNotifications::showLibrary, DesktopNotifications::searchLibrary,
                                DesktopNotifications::showReadingChecks})
        notifications.subscribe(name, this, [this](const DesktopNotification& notification) {
            m_library->handleCommand(notification.name);
        });
}

} // namespace lumavoce
