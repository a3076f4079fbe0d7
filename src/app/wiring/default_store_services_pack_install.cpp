#include "app/wiring/default_store_services.h"

#include "foundation/resources_folder.h"
#include "packs/controller/optional_pack_install_controller.h"

namespace lumavoce {

namespace {

// The store's entry for one pack: the pack's own install controller, which owns the pack's
// manager over the real pack store of its folder inside the language-pack folder.
class InstallControllerService final : public PackInstallControllerService {
public:
    explicit InstallControllerService(std::unique_ptr<OptionalPackInstallController> controller)
        : m_controller(std::move(controller))
    {
    }
    QString packID() const override { return m_controller->definition().id(); }
    void setInstallationChanged(std::function<void()> callback) override
    {
        m_controller->setOnInstallationChanged(std::move(callback));
    }
    OptionalPackInstallController* controller() override { return m_controller.get(); }

private:
    std::unique_ptr<OptionalPackInstallController> m_controller;
};

} // namespace

Result<std::unique_ptr<PackInstallControllerService>, StoreServiceError> DefaultStoreServices::packInstallController(
    const OptionalLanguagePackDefinition& definition, const QString& packsFolder)
{
    // Validates the definition and touches no file: nothing is installed or refreshed here.
    auto made = OptionalPackInstallController::make(definition, packsFolder, packResourcesFolder());
    if (!made)
        return fail(StoreServiceError{QStringLiteral("invalid language pack definition: ") + definition.id()});
    return std::unique_ptr<PackInstallControllerService>(std::make_unique<InstallControllerService>(std::move(*made)));
}

QString DefaultStoreServices::packResourcesFolder() const
{
    return resourcesFolder();
}

} // namespace lumavoce
