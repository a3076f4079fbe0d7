// The engine of the installed pack that reads a language: refreshed, verified, then built.

#include "library/store/packs/language_packs.h"

#include "library/store/packs/pack_for_language.h"
#include "packs/controller/optional_pack_install_controller.h"

#include <QPointer>

namespace lumavoce {

QCoro::Task<Result<TTSEngineRef, CancellationError>> LanguagePacks::engineFor(QString languageTag,
                                                                              CancellationToken token)
{
    const auto packID = packIDFor(languageTag);
    if (!packID || m_maintainingPackID == packID)
        co_return TTSEngineRef();
    OptionalPackInstallController* controller = controllerFor(*packID);
    if (!controller)
        co_return TTSEngineRef();

    // The controller belongs to the packs; both stay while the packs do.
    const QPointer<LanguagePacks> self(this);
    const QPointer<OptionalPackInstallController> guarded(controller);
    auto refreshing = controller->manager().refreshStatus(token);
    co_await std::move(refreshing);
    if (!self || !guarded)
        co_return fail(CancellationError{});
    raiseRevision();
    if (token.isCancelled())
        co_return fail(CancellationError{});
    // A removal may have begun during the wait: its pack is not used from then on.
    if (!controller->manager().isInstalled() || m_maintainingPackID == packID)
        co_return TTSEngineRef();

    auto verifying = controller->manager().verifiedInstallationRoot(token);
    auto verified = co_await std::move(verifying);
    if (!self || !guarded || token.isCancelled())
        co_return fail(CancellationError{});
    if (!verified) {
        if (verified.error().isCancellation())
            co_return fail(CancellationError{});
        // A pack that does not verify reads like a missing one.
        co_return TTSEngineRef();
    }
    if (m_maintainingPackID == packID)
        co_return TTSEngineRef();

    auto engine = m_services.packEngine(controller->definition(), *verified);
    if (!engine) {
        if (engine.error().isCancellation())
            co_return fail(CancellationError{});
        co_return TTSEngineRef();
    }
    co_return *engine;
}

} // namespace lumavoce
