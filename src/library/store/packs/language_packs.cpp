/*
 * Holds the install controllers together with two observable values, a revision and the id of the
 * pack under removal. Installation changes reported by a controller raise the revision, which
 * tells listeners to ask again. Lookups go from language tag to pack id to the first matching
 * controller, and the choice of an installed pack also respects the removal mark. Controllers have
 * to be added before installations are watched, because the callback is handed out in a single
 * pass.
 */
#include "library/store/packs/language_packs.h"

#include "library/store/packs/pack_for_language.h"
#include "packs/controller/optional_pack_install_controller.h"

#include <QPointer>

#include <algorithm>

namespace lumavoce {

LanguagePacks::LanguagePacks(PackServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
}

void LanguagePacks::add(std::unique_ptr<PackInstallControllerService> controller)
{
    m_controllers.push_back(std::move(controller));
}

void LanguagePacks::watchInstallations()
{
    // The controllers may report after the packs are gone: the callback holds them weakly.
    const QPointer<LanguagePacks> weak(this);
    for (const auto& controller : m_controllers) {
        controller->setInstallationChanged([weak] {
            if (weak)
                weak->raiseRevision();
        });
    }
}

void LanguagePacks::setRevision(qint64 value)
{
    if (m_revision == value)
        return;
    // Stored before the signal, so a slot that reads the revision sees the new value.
    m_revision = value;
    Q_EMIT revisionChanged();
}

void LanguagePacks::raiseRevision()
{
    // Goes around `setRevision`, whose equality test is not needed for a step that always changes
    // the value: 4 becomes 5 and listeners are told.
    ++m_revision;
    Q_EMIT revisionChanged();
}

void LanguagePacks::setMaintainingPackID(const std::optional<QString>& value)
{
    if (m_maintainingPackID == value)
        return;
    m_maintainingPackID = value;
    Q_EMIT maintainingPackIDChanged();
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
    const auto packID = packIDFor(languageTag);
    return packID && controllerFor(*packID) != nullptr;
}

PackInstallControllerService* LanguagePacks::installedController(const QString& languageTag) const
{
    const auto packID = packIDFor(languageTag);
    // The missing id is ruled out first: two empty optionals compare equal, so the second test
    // alone would confuse "no pack" with "under removal".
    if (!packID || m_maintainingPackID == packID)
        return nullptr;
    for (const auto& service : m_controllers) {
        OptionalPackInstallController* controller = service->controller();
        if (controller && controller->definition().manifest.id == *packID && controller->manager().isInstalled())
            return service.get();
    }
    return nullptr;
}

std::optional<QString> LanguagePacks::packTagFor(const ResolvedReadingLanguage& language)
{
    switch (language.kind) {
    case ResolvedReadingLanguage::Kind::mandarin:
        // Mandarin is given one fixed tag, whatever tag the resolved language carries.
        return QStringLiteral("zh-CN");
    case ResolvedReadingLanguage::Kind::other:
        return language.tag;
    default:
        return std::nullopt;
    }
}

bool LanguagePacks::hasUsablePackFor(const ResolvedReadingLanguage& language) const
{
    const auto tag = packTagFor(language);
    // A tag alone is not enough: a language of kind `other` yields its tag even when no pack
    // exists for it, and the lookup then returns null.
    return tag && installedController(*tag) != nullptr;
}

} // namespace lumavoce
