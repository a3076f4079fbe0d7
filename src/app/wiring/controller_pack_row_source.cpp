#include "app/wiring/controller_pack_row_source.h"

#include "library/store/app_store.h"
#include "packs/controller/optional_pack_install_controller.h"

namespace lumavoce {

ControllerPackRowSource::ControllerPackRowSource(OptionalPackInstallController& controller, AppStore& store,
                                                 PackInstallControllerService& service, QObject* parent)
    : LanguagePackRowSource(parent)
    , m_controller(controller)
    , m_store(&store)
    , m_service(service)
{
    // The controller forwards every change of its manager.
    connect(&controller, &OptionalPackInstallController::willChange, this, &LanguagePackRowSource::changed,
            Qt::QueuedConnection);
}

const OptionalLanguagePackDefinition& ControllerPackRowSource::definition() const
{
    return m_controller.definition();
}

bool ControllerPackRowSource::hasOperation() const
{
    return m_controller.hasOperation();
}

bool ControllerPackRowSource::isDownloading() const
{
    return m_controller.isDownloading();
}

double ControllerPackRowSource::downloadFraction() const
{
    return m_controller.downloadFraction();
}

std::optional<QString> ControllerPackRowSource::failureMessage() const
{
    return m_controller.failureMessage();
}

bool ControllerPackRowSource::isInstalled() const
{
    return m_controller.manager().isInstalled();
}

bool ControllerPackRowSource::isBusy() const
{
    return m_controller.manager().isBusy();
}

void ControllerPackRowSource::install()
{
    m_controller.install();
}

void ControllerPackRowSource::cancel()
{
    m_controller.cancelOperation();
    m_controller.manager().cancelActiveOperation();
}

QCoro::Task<void> ControllerPackRowSource::refreshStatus(CancellationToken token)
{
    auto refresh = m_controller.manager().refreshStatus(token);
    co_await std::move(refresh);
}

void ControllerPackRowSource::notifyInstallationChanged()
{
    if (const auto& callback = m_controller.onInstallationChanged())
        callback();
}

QCoro::Task<std::optional<QString>> ControllerPackRowSource::exportForReuse(CancellationToken token)
{
    auto run = m_controller.exportForReuse(token);
    auto result = co_await std::move(run);
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<std::optional<PackRemovalFailure>> ControllerPackRowSource::remove()
{
    if (!m_store)
        co_return PackRemovalFailure{false, message(SpeechError::unavailable)};
    auto removal = m_store->removeOptionalPack(&m_service);
    auto status = co_await std::move(removal);
    if (status)
        co_return std::nullopt;
    co_return std::visit(
        [](const auto& error) -> PackRemovalFailure {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, SpeechError>)
                return PackRemovalFailure{false, message(error)};
            else if (error.isCancellation())
                return PackRemovalFailure{true, QString()};
            else
                return PackRemovalFailure{false, error.message()};
        },
        status.error());
}

} // namespace lumavoce
