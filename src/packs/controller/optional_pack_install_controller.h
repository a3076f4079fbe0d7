#pragma once

// OptionalPackInstallController: what the library store and the settings screen hold for one
// optional language pack among the application's resources. It owns the pack's manager,
// installs the pack from its resource folder and verifies it, removes it, and publishes whether
// an install runs, the fraction done and the last install failure. After every install attempt
// and every successful removal it calls its owner back.
//
// Observing: willChange() fires on every assignment of a published field (equal values too),
// before the value is stored, and for every change notification of the manager.
//
// Threads: everything here belongs to the GUI thread, which must run a Qt event loop.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "packs/export/export_workspace.h"
#include "packs/export/optional_pack_export_error.h"
#include "packs/manager/model_pack_manager.h"
#include "packs/store/model_pack_store_error.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/engine/speech_error.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lumavoce {

class OptionalPackInstallController : public QObject {
    Q_OBJECT

public:
    // Why a removal failed: refused while busy (`SpeechError::unavailable`), or the manager's error.
    using RemovalError = std::variant<SpeechError, ModelPackStoreError>;

    // The controller of `definition`, whose pack lives under the language-pack folder
    // `packsRoot` and whose source folder is `resourcesRoot`/`resourceFolder`. Fails with the
    // definition's validation error. Touches no file.
    static Result<std::unique_ptr<OptionalPackInstallController>, OptionalSpeechError> make(
        OptionalLanguagePackDefinition definition, const QString& packsRoot, QString resourcesRoot,
        QObject* parent = nullptr);

    // Over a manager made by the caller; `definition` is taken as validated.
    OptionalPackInstallController(OptionalLanguagePackDefinition definition, std::unique_ptr<ModelPackManager> manager,
                                  QString resourcesRoot, QObject* parent = nullptr);
    ~OptionalPackInstallController() override;

    const OptionalLanguagePackDefinition& definition() const { return m_definition; }
    ModelPackManager& manager() const { return *m_manager; }
    const QString& resourcesRoot() const { return m_resourcesRoot; }

    bool isDownloading() const { return m_isDownloading; }
    double downloadFraction() const { return m_downloadFraction; }
    const std::optional<QString>& failureMessage() const { return m_failureMessage; }
    // An install task exists.
    bool hasOperation() const { return m_operation.has_value(); }
    // Cancels the install task, if any. The settings screen's cancel calls this, then the
    // manager's cancelActiveOperation().
    void cancelOperation();

    void setOnInstallationChanged(std::function<void()> action) { m_onInstallationChanged = std::move(action); }
    const std::function<void()>& onInstallationChanged() const { return m_onInstallationChanged; }

    // Starts an install from the resource folder unless an install runs, the manager is busy or
    // the pack is installed. Reports through the published fields.
    void install();
    QCoro::Task<Status<RemovalError>> remove();

    // Why an export failed: the export's own refusal, a cancellation, a file failure, the
    // definition's validation or the manager's verification, each as it came.
    using ExportError = std::variant<OptionalPackExportError, CancellationError, SafeFileError, OptionalSpeechError,
                                     ModelPackStoreError>;
    // Exports the installed pack as "Lumavoce-<id>-<version>.zip" in a fresh private workspace and
    // gives the archive's path. busy while anything of this pack runs. The controller keeps the
    // last finished workspace until the next export starts or the controller goes.
    QCoro::Task<Result<QString, ExportError>> exportForReuse(CancellationToken token = {});
    // Where export workspaces are made (the cache location's "PackExports" unless set).
    void setExportWorkspaceParent(QString folder) { m_exportWorkspaceParent = std::move(folder); }

    // The text shown when an install fails for any reason but cancellation.
    static QString installFailureMessage();

Q_SIGNALS:
    void willChange();

private:
    using InstallError = std::variant<ModelPackStoreError, OptionalSpeechError>;
    // Whether the controller still exists; cleared first thing in the destructor, so a task
    // resumed while the owned manager is torn down touches nothing.
    struct Guard {
        std::shared_ptr<bool> alive;
        OptionalPackInstallController* self = nullptr;
        explicit operator bool() const { return *alive; }
        OptionalPackInstallController* operator->() const { return self; }
    };
    static QCoro::Task<void> runInstall(Guard guard, CancellationToken token);
    static QCoro::Task<Status<InstallError>> installBundledPack(Guard guard, CancellationToken token);
    void endInstall();

    void setDownloading(bool value);
    void setDownloadFraction(double value);
    void setFailureMessage(std::optional<QString> value);

    OptionalLanguagePackDefinition m_definition;
    std::unique_ptr<ModelPackManager> m_manager;
    std::function<void()> m_onInstallationChanged;
    bool m_isDownloading = false;
    double m_downloadFraction = 0;
    std::optional<QString> m_failureMessage;
    QString m_resourcesRoot;
    QMetaObject::Connection m_forwarding;
    QMetaObject::Connection m_progressObservation;
    std::optional<CancellationToken> m_operation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_exportWorkspaceParent = defaultExportWorkspaceParent();
    std::optional<ExportWorkspace> m_lastExportWorkspace;
};

} // namespace lumavoce
