#pragma once

// The one session of the application: it opens the library store and keeps it for the life of
// the process, or keeps the text of the last failed opening.
//
// Three states: no store and no failure (before opening, and for a session made without opening
// at launch, as tests make it), no store with a failure, and an open store. Once open, the store
// stays until the session ends; "Try again" (`openStore`) moves from either store-less state to
// the open one, or records the failure again.
//
// Threads: GUI thread only; opening runs synchronously on it.

#include "foundation/result.h"
#include "library/store/app_store.h"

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

    inline static const QString openingFailure =
        QStringLiteral("Lumavoce could not open local storage. Your documents have not been deleted. Free some "
                       "space and try again.");

    // The application's opener: the store on its default data folder, with the default services.
    static StoreOpener defaultOpener();

    // Opens the store at once when `opensAtLaunch`. The commands outlive the session.
    DesktopSession(StoreOpener opener, StoreCommands& commands, bool opensAtLaunch, QObject* parent = nullptr);
    ~DesktopSession() override;

    AppStore* store() const { return m_store.get(); }
    const std::optional<QString>& failure() const { return m_failure; }
    StoreCommands& commands() const { return m_commands; }

    // Opens the store unless one is open. On success the failure clears and pending imports are
    // processed once; on failure the failure text is set and the cause is not shown.
    void openStore();

Q_SIGNALS:
    void storeChanged();
    void failureChanged();

private:
    void setFailure(const std::optional<QString>& value);

    StoreOpener m_opener;
    StoreCommands& m_commands;
    std::unique_ptr<AppStore> m_store;
    std::optional<QString> m_failure;
};

} // namespace lumavoce
