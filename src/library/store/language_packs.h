#pragma once

// The install controllers of the optional languages, one per definition in load order, and what
// the store asks of them: the controller of a catalogue pack, the usable installed pack for a
// reading language, whether a language's pack is offered at all, and whether a controller may be
// removed now. The pack under removal is the store's observable state and is passed in.
//
// Threads: GUI thread only.

#include "library/store/store_services.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce {

class OptionalPackInstallController;

class LanguagePacks {
public:
    using Controllers = std::vector<std::unique_ptr<PackInstallControllerService>>;

    void add(std::unique_ptr<PackInstallControllerService> controller);
    const Controllers& controllers() const { return m_controllers; }
    // Hands every controller the callback for its installation changes.
    void setInstallationChanged(const std::function<void()>& callback);

    // The first real controller of the catalogue pack `packID`; none when there is none.
    OptionalPackInstallController* controllerFor(const QString& packID) const;
    // Whether a controller serves the catalogue pack of the language tag (installed or not).
    bool offers(const QString& languageTag) const;
    // The first controller of the tag's catalogue pack whose manager reports it installed, without
    // refreshing or verifying anything; none when there is none or it is `maintainingPackID`.
    PackInstallControllerService* installedController(const QString& languageTag,
                                                      const std::optional<QString>& maintainingPackID) const;
    // The controller behind `service` when it is one of these and may be removed now: the store
    // is not busy and the controller neither installs, downloads nor has a busy manager.
    OptionalPackInstallController* removableController(PackInstallControllerService* service, bool storeBusy) const;

private:
    Controllers m_controllers;
};

} // namespace lumavoce
