#pragma once

// ModelPackManager: the control object of one model pack. It publishes the pack's state and
// progress, runs one operation at a time on the pack's store (install from a folder,
// verification, removal), asks the store for the pack's status on request, and lets the user
// cancel the running operation. A generation decides which late answers, results and reports
// still apply: an operation's result or report counts only while it is the active operation,
// and of two status refreshes the later one wins.
//
// Observing: willChange() fires on every assignment of state or progress (equal values too),
// before the value is stored; subscribeProgress() delivers the current progress at once and
// then every assigned value.
//
// Threads: everything here belongs to the GUI thread, which must run a Qt event loop. The
// store's file work runs on its own worker. Destroying the manager while an operation runs is
// allowed: the operation's caller is resumed with its outcome and nothing touches the manager.

#include "foundation/cancellation.h"
#include "foundation/generation.h"
#include "foundation/result.h"
#include "packs/manager/pack_store_operations.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_state.h"
#include "packs/store/model_pack_store_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class ModelPackManager : public QObject {
    Q_OBJECT

public:
    // Where the most recent install came from.
    struct InstallSource {
        enum class Kind { localDirectory, approvedRemote };
        Kind kind = Kind::localDirectory;
        QString folder; // localDirectory only
        bool operator==(const InstallSource&) const = default;
    };

    // A manager over the real store of the pack's folders.
    ModelPackManager(ModelPackManifest manifest, const QString& runtimeFolder, const QString& receiptFolder,
                     const std::optional<QString>& storageBoundary, QObject* parent = nullptr);
    // A manager over any store (tests script one). `runtimeFolder` gives the models folder.
    ModelPackManager(ModelPackManifest manifest, const QString& runtimeFolder,
                     std::shared_ptr<PackStoreOperations> store, QObject* parent = nullptr);
    ~ModelPackManager() override;

    const ModelPackState& state() const { return m_state; }
    const ModelPackProgress& progress() const { return m_progress; }
    const ModelPackManifest& manifest() const { return m_manifest; }
    // The runtime folder's "Models": what verification hands out.
    const QString& modelsRootFolder() const { return m_modelsRoot; }
    const std::optional<InstallSource>& lastSource() const { return m_lastSource; }

    bool isBusy() const { return m_activeOperation.has_value(); }
    // No operation runs, no cancellation left the state stale, the state is `installed` with the
    // manifest's version, and the pack's rights allow use.
    bool isInstalled() const;

    // Asks the store for the pack's state; returns at once while an operation runs. Never fails.
    QCoro::Task<void> refreshStatus(CancellationToken token = {});
    QCoro::Task<Status<ModelPackStoreError>> installFromLocalDirectory(QString folder, CancellationToken token = {});
    // The models folder, once the store has verified the installed copy.
    QCoro::Task<Result<QString, ModelPackStoreError>> verifiedInstallationRoot(CancellationToken token = {});
    QCoro::Task<Status<ModelPackStoreError>> remove(CancellationToken token = {});
    // Cancels the running operation (its caller gets the cancellation) and schedules a refresh.
    void cancelActiveOperation();

    // Calls `receiver` with the current progress now and with every progress assigned later,
    // for as long as `context` exists.
    QMetaObject::Connection subscribeProgress(QObject* context, std::function<void(const ModelPackProgress&)> receiver);

Q_SIGNALS:
    void willChange();
    void progressAssigned(const ModelPackProgress& progress);

private:
    template<class T, class Body>
    QCoro::Task<Result<T, ModelPackStoreError>> runOperation(ModelPackProgressPhase phase, bool marksInstalling,
                                                             Body body, CancellationToken caller,
                                                             std::function<void(const T&)> onSuccess);

    void setState(ModelPackState state);
    void setProgress(ModelPackProgress progress);
    ModelPackProgress startRecord(ModelPackProgressPhase phase) const;
    ModelPackProgress completeRecord() const;
    ModelPackState idleState() const;

    ModelPackState m_state;
    ModelPackProgress m_progress;
    ModelPackManifest m_manifest;
    QString m_modelsRoot;
    std::shared_ptr<PackStoreOperations> m_store;
    std::function<void()> m_cancelActiveTask;
    std::optional<Generation::Ticket> m_activeOperation;
    Generation m_stateGeneration;
    bool m_needsStatusRefresh = false;
    std::optional<InstallSource> m_lastSource;
};

// The manager of `manifest`'s pack under the language-pack folder `root` (which is also the
// storage boundary).
std::unique_ptr<ModelPackManager> makeModelPackManager(const ModelPackManifest& manifest, const QString& root,
                                                       QObject* parent = nullptr);

} // namespace lumavoce
