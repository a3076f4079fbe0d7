#pragma once

// The optional languages' install controllers, one per definition in load order, with the
// store's observable pack state (the revision every installation change raises, the pack under
// removal) and the work over them: which installed pack serves a reading language, the engine of
// that pack, and the two halves of a removal around the store's own part.
//
// Threads: GUI thread only.

#include "documents/language/reading_language.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "library/store/packs/pack_services.h"
#include "packs/store/model_pack_store_error.h"
#include "speech/engine/speech_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace lumavoce {

using PackRemovalError = std::variant<SpeechError, ModelPackStoreError>;

class LanguagePacks final : public QObject {
    Q_OBJECT

public:
    using Controllers = std::vector<std::unique_ptr<PackInstallControllerService>>;

    // The services outlive the packs.
    explicit LanguagePacks(PackServices& services, QObject* parent = nullptr);

    void add(std::unique_ptr<PackInstallControllerService> controller);
    const Controllers& controllers() const { return m_controllers; }
    // Hands every controller the callback for its installation changes: each raises the revision.
    void watchInstallations();

    // Grows with every installation change and at the end of every removal.
    qint64 revision() const { return m_revision; }
    // Notifies only on a real change.
    void setRevision(qint64 value);
    // Raises the revision by one; always notifies.
    void raiseRevision();
    // The pack being removed; no engine choice uses it meanwhile.
    const std::optional<QString>& maintainingPackID() const { return m_maintainingPackID; }
    void setMaintainingPackID(const std::optional<QString>& value);

    // The first real controller of the catalogue pack `packID`; none when there is none.
    OptionalPackInstallController* controllerFor(const QString& packID) const;
    // Whether a controller serves the catalogue pack of the language tag (installed or not).
    bool offers(const QString& languageTag) const;
    // The first controller of the tag's catalogue pack whose manager reports it installed, without
    // refreshing or verifying anything; none when there is none or it is under removal.
    PackInstallControllerService* installedController(const QString& languageTag) const;
    // The tag whose pack would read a resolved language: "zh-CN" for Mandarin, the tag of another
    // language, none for English and the unresolved kinds.
    static std::optional<QString> packTagFor(const ResolvedReadingLanguage& language);
    // Whether an installed pack (not under removal) serves the language, by installedController.
    bool hasUsablePackFor(const ResolvedReadingLanguage& language) const;

    // The engine of the installed pack that reads the language tag, after refreshing and verifying
    // the installation; null when no usable pack serves it (a pack that does not verify reads like
    // a missing one). Fails only with the cancellation of `token` or the end of the packs.
    QCoro::Task<Result<TTSEngineRef, CancellationError>> engineFor(QString languageTag, CancellationToken token = {});

    // First half of a removal: the controller behind `service` when it is one of these and may be
    // removed now (the store is not busy, no other removal runs, the controller neither installs,
    // downloads nor has a busy manager); the pack is then marked as under removal. Null otherwise,
    // with nothing changed.
    OptionalPackInstallController* beginRemoval(PackInstallControllerService* service, bool storeBusy);
    // Second half: the pack's voice leaves the shared sessions and the controller deletes it; the
    // mark is cleared and the revision raised however the deletion ends.
    QCoro::Task<Status<PackRemovalError>> finishRemoval(OptionalPackInstallController* controller);

Q_SIGNALS:
    void revisionChanged();
    void maintainingPackIDChanged();

private:
    PackServices& m_services;
    Controllers m_controllers;
    qint64 m_revision = 0;
    std::optional<QString> m_maintainingPackID;
};

} // namespace lumavoce
