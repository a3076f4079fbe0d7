#pragma once

// What the language pack row reads of its pack and asks of it: the install controller's and
// its manager's published state, and the install, cancel, refresh, export and removal the row
// starts. The application's source is the pack's controller with the library store (removal runs
// through the store); tests and screenshots script one.
//
// Threads: GUI thread only.

#include "foundation/cancellation.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace lumavoce {

// How a removal ended when it did not remove the pack.
struct PackRemovalFailure {
    bool cancelled = false;
    QString description; // the error's own text; empty for a cancellation
};

class LanguagePackRowSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const OptionalLanguagePackDefinition& definition() const = 0;
    // An install task of the controller exists.
    virtual bool hasOperation() const = 0;
    virtual bool isDownloading() const = 0;
    // 0 to 1.
    virtual double downloadFraction() const = 0;
    virtual std::optional<QString> failureMessage() const = 0;
    // The manager's: installed (false while it runs an operation), and whether it runs one.
    virtual bool isInstalled() const = 0;
    virtual bool isBusy() const = 0;

    virtual void install() = 0;
    // Cancels the controller's install task, then the manager's running operation.
    virtual void cancel() = 0;
    virtual QCoro::Task<void> refreshStatus(CancellationToken token) = 0;
    // The controller's installation callback, when one is set.
    virtual void notifyInstallationChanged() = 0;
    // The finished archive's path, or none when the export failed or was cancelled.
    virtual QCoro::Task<std::optional<QString>> exportForReuse(CancellationToken token) = 0;
    // None when the pack was removed.
    virtual QCoro::Task<std::optional<PackRemovalFailure>> remove() = 0;

Q_SIGNALS:
    // Any published value changed (or may have).
    void changed();
};

} // namespace lumavoce
