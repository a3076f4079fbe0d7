// The packs' halves of a removal; the store moves a book read with the pack between them.

#include "library/store/packs/language_packs.h"

#include "packs/controller/optional_pack_install_controller.h"
#include "speech/engine/voice_pack_catalogue.h"

#include <QPointer>

#include <algorithm>

namespace lumavoce {

// The mark set here also acts as a lock: a second removal is refused until `finishRemoval` clears
// it, so each controller returned must be passed on to that method.
OptionalPackInstallController* LanguagePacks::beginRemoval(PackInstallControllerService* service, bool storeBusy)
{
    const bool ours = std::any_of(m_controllers.cbegin(), m_controllers.cend(),
                                  [service](const auto& owned) { return owned.get() == service; });
    OptionalPackInstallController* controller = ours ? service->controller() : nullptr;
    if (!controller || storeBusy || m_maintainingPackID.has_value() || controller->hasOperation()
        || controller->isDownloading() || controller->manager().isBusy())
        return nullptr;
    setMaintainingPackID(controller->definition().manifest.id);
    return controller;
}

QCoro::Task<Status<PackRemovalError>> LanguagePacks::finishRemoval(OptionalPackInstallController* controller)
{
    const OptionalLanguagePackDefinition definition = controller->definition();
    const QPointer<LanguagePacks> self(this);
    const auto entry = SelectedLanguagePack::catalogEntry(definition.manifest.id);
    // A pack without a catalogue entry counts as not Piper.
    auto dropping =
        m_services.dropPackVoice(definition.voiceID, entry && entry->engineKind == LanguagePackEngineKind::piper);
    co_await std::move(dropping);
    // The packs ended while the voice was being dropped: members can no longer be touched, and the
    // deletion has not started.
    if (!self)
        co_return fail(PackRemovalError(SpeechError::unavailable));
    const QPointer<OptionalPackInstallController> guarded(controller);
    // Stays the result when there is no controller to ask for the deletion.
    Status<PackRemovalError> removed = fail(PackRemovalError(SpeechError::unavailable));
    if (guarded) {
        auto removing = controller->remove();
        auto outcome = co_await std::move(removing);
        if (outcome)
            removed = success();
        else
            removed = fail(outcome.error());
    }
    // The packs may also end during the deletion; its outcome is still reported, but there is no
    // mark left to clear.
    if (!self)
        co_return removed;
    // Cleared before the revision is raised, so listeners that ask again on the new revision no
    // longer find the pack under removal.
    setMaintainingPackID(std::nullopt);
    raiseRevision();
    co_return removed;
}

} // namespace lumavoce
