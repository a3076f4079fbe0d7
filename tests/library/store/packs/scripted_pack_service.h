#pragma once

// A real install controller over a pack store whose answers the test gives, for the tests of the
// language packs and of the store's engine choice.

#include "library/store/packs/pack_services.h"
#include "packs/controller/optional_pack_install_controller.h"
#include "packs/manager/scripted_store.h"

#include <memory>

namespace lumavoce::testing {

class ScriptedPackService final : public PackInstallControllerService {
public:
    ScriptedPackService(const OptionalLanguagePackDefinition& definition, std::shared_ptr<ScriptedStore> store,
                        const QString& folder)
        : m_controller(definition, std::make_unique<ModelPackManager>(definition.manifest, folder, store), QString())
    {
    }
    QString packID() const override { return m_controller.definition().id(); }
    void setInstallationChanged(std::function<void()> callback) override
    {
        m_controller.setOnInstallationChanged(std::move(callback));
    }
    OptionalPackInstallController* controller() override { return &m_controller; }

private:
    OptionalPackInstallController m_controller;
};

inline ModelPackStoreError packStoreFailure()
{
    return ModelPackStoreError(SafeFileError{SafeFileError::Kind::ioFailure, QStringLiteral("pack"), 5});
}

// Refreshes the manager's state from its store.
inline QCoro::Task<bool> refreshed(ModelPackManager& manager)
{
    auto refreshing = manager.refreshStatus();
    co_await std::move(refreshing);
    co_return true;
}

} // namespace lumavoce::testing
