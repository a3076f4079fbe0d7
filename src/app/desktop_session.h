#pragma once

// The one session of the application: it opens the library store and keeps it for the life of
// the process, or keeps the text of the last failed opening. Beside the open store it holds the
// release-channel controller, made over the store's preferences as soon as the store opens.
//
// Three states: no store and no failure (before opening, and for a session made without opening
// at launch, as tests make it), no store with a failure, and an open store. Once open, the store
// stays until the session ends; "Try again" (`openStore`) moves from either store-less state to
// the open one, or records the failure again.
//
// Threads: GUI thread only; opening runs synchronously on it.

#include "foundation/result.h"
#include "library/store/app_store.h"
#include "services/updates/desktop_updates.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class StoreCommands;

class DesktopSession final : public QObject {
    Q_OBJECT

public:
    using StoreOpener = std::function<Result<std::unique_ptr<AppStore>, AppStoreOpenError>()>;
    // Makes the update controller of a store that has just opened; none leaves the session without.
    using UpdatesFactory = std::function<std::unique_ptr<DesktopUpdates>(const AppStore&)>;

    inline static const QString openingFailure =
        QStringLiteral("Lumavoce could not open local storage. Your documents have not been deleted. Free some "
                       "space and try again.");

    // The application's opener: the store on its default data folder, with the default services.
    static StoreOpener defaultOpener();
    // The application's update controller options for a store: its preferences, the build's
    // updater key, and the updater framework allowed, since the default opener always runs on
    // the default data folder.
    static DesktopUpdatesOptions updatesOptions(const AppStore& store);
    // The application's update controller, made with `updatesOptions`.
    static UpdatesFactory defaultUpdates();

    // Opens the store at once when `opensAtLaunch`. The commands outlive the session.
    DesktopSession(StoreOpener opener, UpdatesFactory updates, StoreCommands& commands, bool opensAtLaunch,
                   QObject* parent = nullptr);
    ~DesktopSession() override;

    AppStore* store() const { return m_store.get(); }
    // The open store's update controller; none before the store opens.
    DesktopUpdates* updates() const { return m_updates.get(); }
    const std::optional<QString>& failure() const { return m_failure; }
    StoreCommands& commands() const { return m_commands; }

    // Opens the store unless one is open. On success the update controller is made (before
    // `storeChanged`, so every window built on that signal finds it), the failure clears and
    // pending imports are processed once; on failure the failure text is set and the cause is not
    // shown.
    void openStore();

Q_SIGNALS:
    void storeChanged();
    void failureChanged();

private:
    void setFailure(const std::optional<QString>& value);

    StoreOpener m_opener;
    UpdatesFactory m_makeUpdates;
    StoreCommands& m_commands;
    std::unique_ptr<AppStore> m_store;
    // Declared after the store, so that it goes first: it shares the store's preferences.
    std::unique_ptr<DesktopUpdates> m_updates;
    std::optional<QString> m_failure;
};

} // namespace lumavoce
