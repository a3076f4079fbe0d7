/*
 * Runs pack operations as coroutines and turns their outcomes into published state and progress.
 * Install, verification and removal each hand a body and a success handler to runOperation, which
 * starts the body as an inner task and then decides whether its outcome may still touch the
 * manager. Two values shared by all paths make that decision: m_activeOperation names the
 * operation allowed to write, and m_stateGeneration marks older tickets stale. After a suspension
 * the code tests a QPointer before it uses members again, because the manager may have been
 * destroyed meanwhile. A cancelled operation leaves the stored state in doubt, so its path ends in
 * refreshStatus, which asks the store again.
 */
#include "packs/manager/model_pack_manager.h"

#include "foundation/task.h"
#include "packs/store/model_pack_folders.h"
#include "packs/store/pinned_file_checks.h"

#include <QPointer>

namespace lumavoce {

// Builds the real store operations and delegates. No coordinator is passed, so StorePackOperations
// falls back to the shared one.
ModelPackManager::ModelPackManager(ModelPackManifest manifest, const QString& runtimeFolder,
                                   const QString& receiptFolder, const std::optional<QString>& storageBoundary,
                                   QObject* parent)
    : ModelPackManager(std::move(manifest), runtimeFolder,
                       std::make_shared<StorePackOperations>(runtimeFolder, receiptFolder, storageBoundary), parent)
{
}

ModelPackManager::ModelPackManager(ModelPackManifest manifest, const QString& runtimeFolder,
                                   std::shared_ptr<PackStoreOperations> store, QObject* parent)
    : QObject(parent)
    , m_manifest(std::move(manifest))
    , m_modelsRoot(runtimeFolder + QStringLiteral("/Models"))
    , m_store(std::move(store))
{
    m_stateGeneration.advance();
    // The store is not asked here, so a pack that is already installed shows as not installed
    // until refreshStatus has run.
    m_state = idleState();
}

ModelPackManager::~ModelPackManager()
{
    // Cancels without waiting for the task to end. The task can outlive the manager because it
    // holds its own reference to the store.
    if (m_cancelActiveTask)
        m_cancelActiveTask();
}

bool ModelPackManager::isInstalled() const
{
    // For an installed state, text holds the version. If the store reports 1.2 and the manifest
    // says 1.3, the pack does not count as installed.
    return !m_activeOperation && !m_needsStatusRefresh && m_state.kind == ModelPackState::Kind::installed
        && m_state.text == m_manifest.version && allowsUse(m_manifest.rightsStatus);
}

ModelPackState ModelPackManager::idleState() const
{
    // The state to show when no installed copy is known. A pack without usable rights is blocked,
    // not merely absent, also after a removal.
    return allowsUse(m_manifest.rightsStatus) ? ModelPackState::notInstalled()
                                              : ModelPackState::blocked(ModelPackError::rightsNotApproved().message());
}

ModelPackProgress ModelPackManager::startRecord(ModelPackProgressPhase phase) const
{
    // Begins at zero of the summed asset sizes: two assets of 40 and 60 bytes give 0 of 100.
    return ModelPackProgress{phase, 0, declaredByteTotal(m_manifest.assets), std::nullopt};
}

ModelPackProgress ModelPackManager::completeRecord() const
{
    return progressForManifest(ModelPackProgressPhase::complete, m_manifest);
}

void ModelPackManager::setState(ModelPackState state)
{
    Q_EMIT willChange();
    m_state = std::move(state);
}

void ModelPackManager::setProgress(ModelPackProgress progress)
{
    Q_EMIT willChange();
    // Stored before progressAssigned fires, so a receiver that calls progress() reads the value it
    // was just handed. The replaced value can still be read during willChange.
    m_progress = std::move(progress);
    Q_EMIT progressAssigned(m_progress);
}

QMetaObject::Connection ModelPackManager::subscribeProgress(QObject* context,
                                                            std::function<void(const ModelPackProgress&)> receiver)
{
    // The direct call comes before the connection exists, so the current value is delivered once
    // here and later values arrive through the signal.
    receiver(m_progress);
    return connect(this, &ModelPackManager::progressAssigned, context,
                   [receiver](const ModelPackProgress& progress) { receiver(progress); });
}

// Shared frame of install, verification and removal. An outcome ends in one of four ways: success
// of the active operation runs onSuccess; a superseded operation returns without touching state; a
// cancelled active one refreshes the state from the store; any other failure of the active one
// becomes the failed state. Template parameter T is the body's result type, and onSuccess is where
// a caller publishes what the success means.
template<class T, class Body>
QCoro::Task<Result<T, ModelPackStoreError>> ModelPackManager::runOperation(ModelPackProgressPhase phase,
                                                                           bool marksInstalling, Body body,
                                                                           CancellationToken caller,
                                                                           std::function<void(const T&)> onSuccess)
{
    using Outcome = Result<T, ModelPackStoreError>;
    // Tested before anything changes, so a call that is cancelled from the start neither stops the
    // running operation nor alters the state.
    if (caller.isCancelled())
        co_return fail(CancellationError{});
    if (m_cancelActiveTask)
        m_cancelActiveTask(); // the older operation's inner task; replaced below
    // The new ticket replaces the older operation's, so when that one resumes it finds another
    // active operation and leaves the state alone. It also makes a refresh that is still waiting
    // for its answer stale.
    const Generation::Ticket operation = m_stateGeneration.advance();
    m_activeOperation = operation;
    m_needsStatusRefresh = false;

    QPointer<ModelPackManager> self(this);
    // Reports may arrive after the operation was superseded or cancelled, or after the manager is
    // gone. Both tests are needed to keep them from overwriting newer progress.
    ModelPackProgressHandler reports = [self, operation](const ModelPackProgress& progress) {
        if (self && self->m_activeOperation == operation)
            self->setProgress(progress);
    };
    // The inner task holds the store and what its body needs until it ends.
    auto inner = TaskHandle<T, ModelPackStoreError>::start(
        [body, reports, store = m_store](CancellationToken token) -> QCoro::Task<Outcome> {
            auto running = body(store, reports, token);
            Outcome outcome = co_await std::move(running);
            co_return outcome;
        });
    m_cancelActiveTask = [inner] { inner.cancel(); };
    if (marksInstalling)
        setState(ModelPackState::installing());
    setProgress(startRecord(phase));

    auto joining = inner.join(caller);
    Outcome outcome = co_await std::move(joining);
    // The manager was destroyed during the wait. From here only locals may be used, so the outcome
    // goes back as it came.
    if (!self)
        co_return outcome;
    if (outcome && m_activeOperation == operation) {
        // Cleared before onSuccess publishes, so observers of the new state already see the
        // manager as idle.
        m_cancelActiveTask = nullptr;
        m_activeOperation.reset();
        onSuccess(*outcome);
        co_return outcome;
    }
    if (outcome)
        outcome = fail(CancellationError{}); // superseded or cancelled: its result is discarded
    if (m_activeOperation != operation)
        co_return outcome;
    m_cancelActiveTask = nullptr;
    m_activeOperation.reset();
    // The operation is still active here, so the cancellation did not come from
    // cancelActiveOperation, which clears m_activeOperation and schedules its own refresh.
    if (outcome.error().isCancellation()) {
        m_needsStatusRefresh = true;
        if (m_stateGeneration.isCurrent(operation)) {
            // The refresh runs without the caller's token: that token may be the cancelled one,
            // and refreshStatus drops its answer when its token is cancelled. The caller gets its
            // outcome after this refresh has finished.
            auto refreshing = refreshStatus();
            co_await std::move(refreshing);
        }
        co_return outcome;
    }
    setState(ModelPackState::failed(outcome.error().message()));
    co_return outcome;
}

QCoro::Task<void> ModelPackManager::refreshStatus(CancellationToken token)
{
    if (m_activeOperation)
        co_return;
    // With refreshes A and then B waiting, B's ticket makes A's stale, so A's answer is dropped
    // even if it arrives last.
    const Generation::Ticket refresh = m_stateGeneration.advance();
    QPointer<ModelPackManager> self(this);
    std::shared_ptr<PackStoreOperations> store = m_store;
    auto asking = store->installedState(m_manifest, token);
    ModelPackState answer = co_await std::move(asking);
    // The wait may have outlived the manager, and an operation started meanwhile knows the pack's
    // state better than this answer does.
    if (!self || token.isCancelled() || !m_stateGeneration.isCurrent(refresh) || m_activeOperation)
        co_return;
    m_needsStatusRefresh = false;
    // Read before answer is moved into setState, since its contents are not to be relied on
    // afterwards.
    const bool installed = answer.kind == ModelPackState::Kind::installed;
    setState(std::move(answer));
    setProgress(installed ? completeRecord() : ModelPackProgress{});
}

QCoro::Task<Status<ModelPackStoreError>> ModelPackManager::installFromLocalDirectory(QString folder,
                                                                                     CancellationToken token)
{
    // Refused before the source is recorded, so lastSource() keeps naming the previous attempt.
    if (!allowsUse(m_manifest.rightsStatus)) {
        setState(ModelPackState::blocked(ModelPackError::rightsNotApproved().message()));
        co_return fail(ModelPackError::rightsNotApproved());
    }
    // Recorded before the outcome is known, so a failed or cancelled install is remembered too.
    m_lastSource = InstallSource{InstallSource::Kind::localDirectory, folder};
    // Captures copies of the manifest and folder, so the inner task needs nothing from the
    // manager. The success handler below may capture this, because runOperation calls it after
    // checking that the manager still exists.
    auto body = [manifest = m_manifest, folder](std::shared_ptr<PackStoreOperations> store,
                                                ModelPackProgressHandler reports, CancellationToken token) {
        return store->install(manifest, folder, reports, token);
    };
    auto running = runOperation<ModelPackReceipt>(ModelPackProgressPhase::validating, true, body, token,
                                                  [this](const ModelPackReceipt& receipt) {
                                                      // The version comes from the receipt, and
                                                      // isInstalled() compares it with the manifest's.
                                                      setState(ModelPackState::installed(receipt.version));
                                                      setProgress(completeRecord());
                                                  });
    auto outcome = co_await std::move(running);
    if (!outcome)
        co_return outcome.failure();
    co_return success();
}

QCoro::Task<Result<QString, ModelPackStoreError>> ModelPackManager::verifiedInstallationRoot(CancellationToken token)
{
    // Unlike an install, a refusal here leaves the published state unchanged.
    if (!allowsUse(m_manifest.rightsStatus))
        co_return fail(ModelPackError::rightsNotApproved());
    auto body = [manifest = m_manifest,
                 root = m_modelsRoot](std::shared_ptr<PackStoreOperations> store, ModelPackProgressHandler reports,
                                      CancellationToken token) -> QCoro::Task<Result<QString, ModelPackStoreError>> {
        auto verifying = store->verifyInstallation(manifest, reports, token);
        auto verified = co_await std::move(verifying);
        if (!verified)
            co_return verified.failure();
        co_return root;
    };
    // The state is not set to installing during verification, yet isInstalled() answers false
    // until it ends because an operation is active.
    auto running = runOperation<QString>(ModelPackProgressPhase::verifying, false, body, token, [this](const QString&) {
        setState(ModelPackState::installed(m_manifest.version));
        setProgress(completeRecord());
    });
    auto outcome = co_await std::move(running);
    co_return outcome;
}

QCoro::Task<Status<ModelPackStoreError>> ModelPackManager::remove(CancellationToken token)
{
    // Rights are not checked, so a pack that may no longer be used can still be removed.
    auto body = [manifest = m_manifest](std::shared_ptr<PackStoreOperations> store, ModelPackProgressHandler reports,
                                        CancellationToken token) { return store->remove(manifest, reports, token); };
    auto running = runOperation<Success>(ModelPackProgressPhase::removing, false, body, token, [this](const Success&) {
        setState(idleState());
        setProgress(ModelPackProgress{});
    });
    auto outcome = co_await std::move(running);
    co_return outcome;
}

void ModelPackManager::cancelActiveOperation()
{
    if (!m_activeOperation)
        return;
    // Clearing m_activeOperation below makes the waiting runOperation return without a refresh of
    // its own, which is why one is scheduled here.
    if (m_cancelActiveTask)
        m_cancelActiveTask();
    m_cancelActiveTask = nullptr;
    m_activeOperation.reset();
    // Keeps isInstalled() false until the store has answered, even if the old state still says
    // installed.
    m_needsStatusRefresh = true;
    const Generation::Ticket cancellation = m_stateGeneration.advance();
    QPointer<ModelPackManager> self(this);
    // The manager and ticket are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would vanish with the lambda when this method returns.
    auto scheduled = [](QPointer<ModelPackManager> manager, Generation::Ticket ticket) -> QCoro::Task<void> {
        // Runs from the event loop, after the caller of the cancellation has returned.
        auto later = sleepFor(std::chrono::milliseconds(0), CancellationToken());
        co_await std::move(later);
        // An operation or refresh begun in the meantime has taken a newer ticket, and this refresh
        // gives way to it.
        if (!manager || !manager->m_stateGeneration.isCurrent(ticket))
            co_return;
        auto refreshing = manager->refreshStatus();
        co_await std::move(refreshing);
    };
    [[maybe_unused]] auto detached = scheduled(self, cancellation);
}

std::unique_ptr<ModelPackManager> makeModelPackManager(const ModelPackManifest& manifest, const QString& root,
                                                       QObject* parent)
{
    // Derives all the folders from the manifest and root in one place, so the manager and its
    // store work on the same paths.
    const ModelPackFolders folders = ModelPackFolders::forManifest(manifest, root);
    return std::make_unique<ModelPackManager>(manifest, folders.runtimeFolder, folders.receiptFolder,
                                              folders.storageBoundary, parent);
}

} // namespace lumavoce
