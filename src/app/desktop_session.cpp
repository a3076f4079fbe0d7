#include "app/desktop_session.h"

#include "app/store_commands.h"
#include "app/wiring/default_store_services.h"

namespace lumavoce {

DesktopSession::StoreOpener DesktopSession::defaultOpener()
{
    return [] { return AppStore::open(std::make_unique<DefaultStoreServices>()); };
}

DesktopUpdatesOptions DesktopSession::updatesOptions(const AppStore& store)
{
    DesktopUpdatesOptions options;
    options.defaults = store.preferenceDefaults();
    options.updater.frameworkAllowed = true;
    options.updater.publicKey = DesktopUpdaterSetup::buildPublicKey();
    return options;
}

DesktopSession::UpdatesFactory DesktopSession::defaultUpdates()
{
    return [](const AppStore& store) { return std::make_unique<DesktopUpdates>(updatesOptions(store)); };
}

DesktopSession::DesktopSession(StoreOpener opener, UpdatesFactory updates, StoreCommands& commands, bool opensAtLaunch,
                               QObject* parent)
    : QObject(parent)
    , m_opener(std::move(opener))
    , m_makeUpdates(std::move(updates))
    , m_commands(commands)
{
    if (opensAtLaunch)
        openStore();
}

DesktopSession::~DesktopSession() = default;

void DesktopSession::openStore()
{
    if (m_store)
        return;
    auto opened =
        m_opener ? m_opener() : Result<std::unique_ptr<AppStore>, AppStoreOpenError>(fail(AppStoreOpenError{}));
    if (!opened) {
        // The library file's own problem names the file; every other cause reads as the
        // general storage failure.
        setFailure(opened.error().message());
        return;
    }
    m_store = std::move(*opened);
    if (m_makeUpdates)
        m_updates = m_makeUpdates(*m_store);
    Q_EMIT storeChanged();
    setFailure(std::nullopt);
    m_commands.processPendingImports(*m_store);
}

void DesktopSession::setFailure(const std::optional<QString>& value)
{
    if (m_failure == value)
        return;
    m_failure = value;
    Q_EMIT failureChanged();
}

} // namespace lumavoce
