#include "packs/controller/optional_pack_install_controller.h"

#include "foundation/serial_worker.h"
#include "packs/export/export_archive_builder.h"
#include "packs/export/export_inventory.h"

#include <QDir>
#include <QJsonDocument>
#include <QFileInfo>
#include <QMetaObject>

namespace lumavoce {

Result<std::unique_ptr<OptionalPackInstallController>, OptionalSpeechError> OptionalPackInstallController::make(
    OptionalLanguagePackDefinition definition, const QString& packsRoot, QString resourcesRoot, QObject* parent)
{
    if (auto valid = definition.validate(); !valid)
        return fail(valid.error());
    auto manager = makeModelPackManager(definition.manifest, packsRoot);
    return std::make_unique<OptionalPackInstallController>(std::move(definition), std::move(manager),
                                                           std::move(resourcesRoot), parent);
}

OptionalPackInstallController::OptionalPackInstallController(OptionalLanguagePackDefinition definition,
                                                             std::unique_ptr<ModelPackManager> manager,
                                                             QString resourcesRoot, QObject* parent)
    : QObject(parent)
    , m_definition(std::move(definition))
    , m_manager(std::move(manager))
    , m_resourcesRoot(std::move(resourcesRoot))
{
    // Both connections end with this object (their context), so neither outlives it.
    m_forwarding =
        connect(m_manager.get(), &ModelPackManager::willChange, this, &OptionalPackInstallController::willChange);
    m_progressObservation = m_manager->subscribeProgress(
        this, [this](const ModelPackProgress& progress) { setDownloadFraction(progress.fraction()); });
}

OptionalPackInstallController::~OptionalPackInstallController()
{
    *m_alive = false;
    if (m_operation)
        m_operation->cancel();
    if (m_lastExportWorkspace)
        removeExportWorkspace(*m_lastExportWorkspace);
    disconnect(m_forwarding);
    disconnect(m_progressObservation);
}

QString OptionalPackInstallController::installFailureMessage()
{
    return QStringLiteral("The included language pack could not be installed or verified. Check free storage and "
                          "try again. If the problem continues, replace this app with a complete copy of the Linux "
                          "build.");
}

void OptionalPackInstallController::cancelOperation()
{
    if (m_operation)
        m_operation->cancel();
}

void OptionalPackInstallController::install()
{
    if (m_operation || m_isDownloading || m_manager->isBusy() || m_manager->isInstalled())
        return;
    setFailureMessage(std::nullopt);
    setDownloading(true);
    setDownloadFraction(0);
    const CancellationToken token;
    m_operation = token;
    // The task starts from the event loop; a controller released before then never runs it.
    const Guard guard{m_alive, this};
    QMetaObject::invokeMethod(
        this, [guard, token] { [[maybe_unused]] auto task = runInstall(guard, token); }, Qt::QueuedConnection);
}

QCoro::Task<void> OptionalPackInstallController::runInstall(Guard guard, CancellationToken token)
{
    if (!guard)
        co_return;
    auto bundled = installBundledPack(guard, token);
    const Status<InstallError> outcome = co_await std::move(bundled);
    if (!guard)
        co_return;
    if (outcome) {
        guard->endInstall();
        co_return;
    }
    const auto* storeError = std::get_if<ModelPackStoreError>(&outcome.error());
    const bool cancelled = storeError && storeError->isCancellation();
    if (!cancelled && !token.isCancelled())
        guard->setFailureMessage(installFailureMessage());
    // The refresh takes no part of the install's cancellation, so its answer always applies.
    auto refresh = guard->m_manager->refreshStatus();
    co_await std::move(refresh);
    if (!guard)
        co_return;
    guard->endInstall();
}

QCoro::Task<Status<OptionalPackInstallController::InstallError>> OptionalPackInstallController::installBundledPack(
    Guard guard, CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(InstallError(ModelPackStoreError(CancellationError{})));
    const QString& resourceFolder = guard->m_definition.resourceFolder;
    if (guard->m_resourcesRoot.isEmpty() || resourceFolder.isEmpty())
        co_return fail(InstallError(OptionalSpeechError::invalidAsset));
    const QString folder = QDir(guard->m_resourcesRoot).filePath(resourceFolder);
    if (!QFileInfo(folder).isDir())
        co_return fail(InstallError(OptionalSpeechError::invalidAsset));

    auto installing = guard->m_manager->installFromLocalDirectory(folder, token);
    const auto installed = co_await std::move(installing);
    if (!guard)
        co_return fail(InstallError(ModelPackStoreError(CancellationError{})));
    if (!installed)
        co_return fail(InstallError(installed.error()));
    if (token.isCancelled())
        co_return fail(InstallError(ModelPackStoreError(CancellationError{})));

    auto verifying = guard->m_manager->verifiedInstallationRoot(token);
    const auto verified = co_await std::move(verifying);
    if (!guard)
        co_return fail(InstallError(ModelPackStoreError(CancellationError{})));
    if (!verified)
        co_return fail(InstallError(verified.error()));
    co_return success();
}

void OptionalPackInstallController::endInstall()
{
    setDownloading(false);
    m_operation.reset();
    if (m_onInstallationChanged) {
        const auto action = m_onInstallationChanged; // the owner may replace it while it runs
        action();
    }
}

QCoro::Task<Status<OptionalPackInstallController::RemovalError>> OptionalPackInstallController::remove()
{
    if (m_operation || m_isDownloading || m_manager->isBusy())
        co_return fail(RemovalError(SpeechError::unavailable));
    setFailureMessage(std::nullopt);
    const Guard guard{m_alive, this};
    auto removing = m_manager->remove();
    const auto removed = co_await std::move(removing);
    if (!removed)
        co_return fail(RemovalError(removed.error()));
    if (guard && guard->m_onInstallationChanged) {
        const auto action = guard->m_onInstallationChanged;
        action();
    }
    co_return success();
}

QCoro::Task<Result<QString, OptionalPackInstallController::ExportError>> OptionalPackInstallController::exportForReuse(
    CancellationToken token)
{
    const auto fromExport = [](const ExportFailure& failure) {
        return std::visit([](const auto& error) { return ExportError(error); }, failure);
    };
    if (token.isCancelled())
        co_return fail(ExportError(CancellationError{}));
    if (m_operation || m_isDownloading || m_manager->isBusy())
        co_return fail(ExportError(OptionalPackExportError::busy));
    if (auto valid = m_definition.validate(); !valid)
        co_return fail(ExportError(valid.error()));
    if (m_lastExportWorkspace) {
        removeExportWorkspace(*m_lastExportWorkspace);
        m_lastExportWorkspace.reset();
    }
    const Guard guard{m_alive, this};
    auto verifying = m_manager->verifiedInstallationRoot(token);
    const auto models = co_await std::move(verifying);
    if (!models)
        co_return fail(ExportError(models.error()));
    if (token.isCancelled() || !guard)
        co_return fail(ExportError(CancellationError{}));
    const QFileInfo modelsFolder(*models);
    if (modelsFolder.fileName() != u"Models")
        co_return fail(ExportError(OptionalPackExportError::invalidInventory));
    const QString sourceRoot = modelsFolder.absolutePath();
    const QByteArray descriptor =
        QJsonDocument(JsonCoder<OptionalLanguagePackDefinition>::encode(m_definition).toObject())
            .toJson(QJsonDocument::Indented);

    // The worker owns copies of all it reads; the caller's cancellation reaches it through the token.
    const ExportCancellation cancellation;
    const auto registration = token.onCancelled([cancellation] { cancellation.cancel(); });
    auto worker = std::make_shared<SerialWorker>(QStringLiteral("pack-export"));
    auto running =
        worker->run([manifest = m_definition.manifest, descriptor, sourceRoot, parent = m_exportWorkspaceParent,
                     cancellation]() -> Result<ExportResult, ExportFailure> {
            if (auto valid = validateExportInventory(manifest, descriptor, cancellation.task()); !valid)
                return fail(valid.error());
            return buildExportArchive(manifest, descriptor, sourceRoot, parent, cancellation);
        });
    const Result<ExportResult, ExportFailure> built = co_await std::move(running);
    if (!built)
        co_return fail(fromExport(built.error()));
    if (token.isCancelled() || !guard) {
        removeExportWorkspace(built->workspace);
        co_return fail(ExportError(CancellationError{}));
    }
    guard->m_lastExportWorkspace = built->workspace;
    co_return built->archivePath;
}

void OptionalPackInstallController::setDownloading(bool value)
{
    Q_EMIT willChange();
    m_isDownloading = value;
}

void OptionalPackInstallController::setDownloadFraction(double value)
{
    Q_EMIT willChange();
    m_downloadFraction = value;
}

void OptionalPackInstallController::setFailureMessage(std::optional<QString> value)
{
    Q_EMIT willChange();
    m_failureMessage = std::move(value);
}

} // namespace lumavoce
