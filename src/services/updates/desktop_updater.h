#pragma once

// The software-update framework's seam and the policy that vetoes every check the user did not
// start. This build ships no update framework: with the build's public key empty no updater is
// ever made, nothing is downloaded or run, and the updater entry reports that signed updates are
// not configured. A framework joins by implementing Updater and passing a factory.
//
// Threads: GUI thread only.

#include <QString>

#include <functional>
#include <memory>

namespace lumavoce {

// The kinds of check an update framework may ask for; only the first is the user's.
enum class UpdateCheckKind {
    userInitiated = 0,
    background = 1,
    informationOnly = 2,
};

struct UpdatePolicyError {
    QString domain;
    int code = 0;
    QString description;
    bool operator==(const UpdatePolicyError&) const = default;
};

// The framework's delegate: allows only user-initiated checks.
class DesktopUpdaterPolicy {
public:
    // True for a user-initiated check; otherwise false, with the error handed back through
    // `error` when one is given.
    bool mayPerformUpdateCheck(UpdateCheckKind kind, UpdatePolicyError* error) const;
};

// An update framework's controller.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool canCheckForUpdates() const = 0;
    // A user-initiated check with the framework's own windows.
    virtual void checkForUpdates() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual void setSendsSystemProfile(bool value) = 0;
    virtual void setUserAgentString(const QString& value) = 0;
    virtual void startUpdater() = 0;
};

// Makes an unstarted updater with the policy as its delegate.
using UpdaterFactory = std::function<std::unique_ptr<Updater>(DesktopUpdaterPolicy& policy)>;

struct DesktopUpdaterSetup {
    // Off for tests and for a store on an explicit data folder.
    bool frameworkAllowed = false;
    // The updater's public key: strict Base64 of an Ed25519 key (32 bytes).
    QString publicKey;
    UpdaterFactory makeUpdater;

    // The build's key (the LUMAVOCE_UPDATER_PUBLIC_KEY setting; empty in this build).
    static QString buildPublicKey();
};

// True when the text is standard Base64 (padded, no white space or line break) of exactly 32 bytes.
bool isValidUpdaterPublicKey(const QString& text);

// The updater made, configured and started, or none: when the framework is not allowed, the key
// is not valid, or there is no factory.
std::unique_ptr<Updater> setUpUpdater(const DesktopUpdaterSetup& setup, DesktopUpdaterPolicy& policy);

} // namespace lumavoce
