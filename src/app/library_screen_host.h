#pragma once

// The library window's content for an open store: the library screen with the reader in its
// detail area and the playback bar below, over the store's models. Owns the models it makes.

#include <QWidget>

#include <functional>

namespace lumavoce {

class AppStore;
class AppStoreLibraryAccess;
class AppStoreModel;
class ApplicationActivity;
class DesktopLibraryView;
class DesktopNotifications;
class DesktopUpdates;
class ViewClock;

class LibraryScreenHost final : public QWidget {
    Q_OBJECT

public:
    // `updates` (none shows no news banner) is the session's update controller; `clock` (the
    // system's when null) is the views' clock and must outlive the host.
    LibraryScreenHost(AppStore& store, DesktopUpdates* updates, DesktopNotifications& notifications,
                      std::function<void()> openSettings, QWidget* parent = nullptr, const ViewClock* clock = nullptr);
    ~LibraryScreenHost() override;

    DesktopLibraryView& libraryView() const { return *m_library; }

private:
    void observeLibraryCommands(DesktopNotifications& notifications);

    AppStoreModel* m_model = nullptr;
    ApplicationActivity* m_activity = nullptr;
    AppStoreLibraryAccess* m_access = nullptr;
    DesktopLibraryView* m_library = nullptr;
};

} // namespace lumavoce
