#pragma once

// The row's source in the application: one pack's install controller, its manager and the
// library store's removal.

#include "views/packs/language_pack_row_source.h"

#include <QPointer>

namespace lumavoce {

class AppStore;
class OptionalPackInstallController;
class PackInstallControllerService;

class ControllerPackRowSource final : public LanguagePackRowSource {
    Q_OBJECT

public:
    // `service` is the store's entry for `controller` (what removal is asked with).
    ControllerPackRowSource(OptionalPackInstallController& controller, AppStore& store,
                            PackInstallControllerService& service, QObject* parent = nullptr);

    const OptionalLanguagePackDefinition& definition() const override;
    bool hasOperation() const override;
    bool isDownloading() const override;
    double downloadFraction() const override;
    std::optional<QString> failureMessage() const override;
    bool isInstalled() const override;
    bool isBusy() const override;
    void install() override;
    void cancel() override;
    QCoro::Task<void> refreshStatus(CancellationToken token) override;
    void notifyInstallationChanged() override;
    QCoro::Task<std::optional<QString>> exportForReuse(CancellationToken token) override;
    QCoro::Task<std::optional<PackRemovalFailure>> remove() override;

private:
    OptionalPackInstallController& m_controller;
    QPointer<AppStore> m_store;
    PackInstallControllerService& m_service;
};

} // namespace lumavoce
