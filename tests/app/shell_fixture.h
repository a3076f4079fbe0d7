#pragma once

// What the shell tests share: a store on a temporary data folder over recording services (a real
// player in virtual time), the real update controller with a channel loader that only counts, and
// store commands that record their calls before running the real ones.

#include "app/desktop_application.h"
#include "app/store_commands.h"
#include "library/store/recording_store_services.h"

#include <QTemporaryDir>

#include <memory>

namespace lumavoce {

class RecordingCommands final : public StoreCommands {
public:
    QStringList calls;

    void checkSleepTimer(AppStore& store) override
    {
        run("checkSleepTimer", [&] { m_real.checkSleepTimer(store); });
    }
    void processPendingImports(AppStore& store) override
    {
        run("processPendingImports", [&] { m_real.processPendingImports(store); });
    }
    void checkUpdatesIfDue(DesktopUpdates&) override { calls << QStringLiteral("checkUpdatesIfDue"); }
    void saveLatestPosition(AppStore& store) override
    {
        run("saveLatestPosition", [&] { m_real.saveLatestPosition(store); });
    }
    void importFiles(AppStore&, const QStringList& paths) override
    {
        calls << QStringLiteral("importFiles ") + paths.join(u'|');
    }
    void togglePlayback(AppStore& store) override
    {
        run("togglePlayback", [&] { m_real.togglePlayback(store); });
    }
    void stopPlayback(AppStore& store) override
    {
        calls << QStringLiteral("stopPlayback");
        store.player().stop();
        saveLatestPosition(store);
    }

private:
    template<class F>
    void run(const char* name, F&& real)
    {
        calls << QString::fromLatin1(name);
        real();
    }

    AppStoreCommands m_real;
};

// The application's update controller on the wall clock the test moves (the record's), without
// the updater framework and with a channel loader that reaches no network: each fetch is counted
// in `fetches` and fails as an unreachable host does.
struct RecordingUpdates {
    std::shared_ptr<ServiceRecord> record;
    int fetches = 0;

    DesktopSession::UpdatesFactory factory()
    {
        return [this](const AppStore& store) {
            DesktopUpdatesOptions options = DesktopSession::updatesOptions(store);
            options.updater.frameworkAllowed = false;
            options.clock = [record = record] {
                return QDateTime::currentDateTimeUtc().addSecs(record->wallClockOffsetSeconds);
            };
            options.loader = [this](CancellationToken) -> QCoro::Task<std::optional<QByteArray>> {
                ++fetches;
                co_return std::nullopt;
            };
            return std::make_unique<DesktopUpdates>(std::move(options));
        };
    }
};

// A store opener on a fresh temporary folder; `failures` openings fail before one succeeds.
struct StoreFolder {
    QTemporaryDir dir;
    std::shared_ptr<ServiceRecord> record = std::make_shared<ServiceRecord>();
    RecordingUpdates updates{record};
    // The store's preferences; none by default, as on any given folder.
    std::shared_ptr<PreferenceStore> preferences;
    int failures = 0;
    int openings = 0;

    DesktopSession::StoreOpener opener()
    {
        return [this]() -> Result<std::unique_ptr<AppStore>, AppStoreOpenError> {
            ++openings;
            if (failures > 0) {
                --failures;
                return fail(AppStoreOpenError{1, StoreServiceError{QStringLiteral("disk full")}, {}});
            }
            record->dataFolder = dir.path();
            AppStoreOptions options;
            options.root = dir.path();
            options.preferenceDefaults = preferences;
            options.deliversIncludedBooks = false;
            return AppStore::open(std::make_unique<RecordingStoreServices>(record), std::move(options));
        };
    }
};

inline DesktopApplicationOptions testOptions(StoreFolder& folder, bool opensAtLaunch)
{
    DesktopApplicationOptions options;
    options.opener = folder.opener();
    options.updates = folder.updates.factory();
    options.opensAtLaunch = opensAtLaunch;
    return options;
}

} // namespace lumavoce
