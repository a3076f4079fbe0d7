/*
 * Keeps the install controllers and answers questions about them by walking the list in the order
 * of adding, so the first match wins. A language tag is first turned into a pack definition, whose
 * id is then compared with the id in each controller's manifest. Services without a real
 * controller stay in the list but are passed over by these searches. Nothing here remembers a
 * removal: the caller supplies that state with each question.
 */
#include "library/store/language_packs.h"

#include "packs/controller/optional_pack_install_controller.h"
#include "speech/factory/optional_pack_engine_factory.h"

#include <algorithm>

namespace lumavoce {

void LanguagePacks::add(std::unique_ptr<PackInstallControllerService> controller)
{
    m_controllers.push_back(std::move(controller));
}

void LanguagePacks::setInstallationChanged(const std::function<void()>& callback)
{
    // Reaches just the controllers added so far; one added later has no callback until this is
    // called again.
    for (const auto& controller : m_controllers)
        controller->setInstallationChanged(callback);
}

OptionalPackInstallController* LanguagePacks::controllerFor(const QString& packID) const
{
    for (const auto& service : m_controllers) {
        OptionalPackInstallController* controller = service->controller();
        if (controller && controller->definition().manifest.id == packID)
            return controller;
    }
    return nullptr;
}

bool LanguagePacks::offers(const QString& languageTag) const
{
    const auto definition = optionalPackDefinitionForLanguage(languageTag);
    return definition && controllerFor(definition->id) != nullptr;
}

PackInstallControllerService* LanguagePacks::installedController(const QString& languageTag,
                                                                 const std::optional<QString>& maintainingPackID) const
{
    const auto pack = optionalPackDefinitionForLanguage(languageTag);
    // An empty `maintainingPackID` equals no id, so without a removal this test excludes nothing.
    if (!pack || maintainingPackID == pack->id)
        return nullptr;
    for (const auto& service : m_controllers) {
        OptionalPackInstallController* controller = service->controller();
        if (controller && controller->definition().manifest.id == pack->id && controller->manager().isInstalled())
            return service.get();
    }
    return nullptr;
}

OptionalPackInstallController* LanguagePacks::removableController(PackInstallControllerService* service,
                                                                  bool storeBusy) const
{
    // The pointer is only compared until it is found in the list; `controller()` is not called on
    // a foreign or null one.
    const bool ours = std::any_of(m_controllers.cbegin(), m_controllers.cend(),
                                  [service](const auto& owned) { return owned.get() == service; });
    OptionalPackInstallController* controller = ours ? service->controller() : nullptr;
    // The null test must come first, since the later conditions call the controller.
    if (!controller || storeBusy || controller->hasOperation() || controller->isDownloading()
        || controller->manager().isBusy())
        return nullptr;
    return controller;
}

} // namespace lumavoce
