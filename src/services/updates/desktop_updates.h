#pragma once

// The update controller: checks the release channel at most once a day on its own (counted from
// the start of the last attempt) or at once when the user asks, never accepts a lower revision,
// answers which release is newer than the running application and which announcements to show
// now, remembers what the user dismissed (under the "desktop.updates." preference keys), and
// holds the updater (desktop_updater.h).
//
// A check carries a generation; a result that is no longer current changes nothing. Switching
// automatic checks off mid-check ends the checking state at once and brings back the status
// held before the check began.
//
// Threads: create, use and destroy on the GUI thread (the check runs there as a QCoro task; the
// default loader's network work is asynchronous).

#include "services/updates/desktop_channel.h"
#include "services/updates/desktop_updater.h"
#include "foundation/cancellation.h"
#include "foundation/generation.h"
#include "foundation/task.h"
#include "library/preferences/preference_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

// The channel document's bytes, or nothing when they could not be fetched.
using DesktopChannelLoader = std::function<QCoro::Task<std::optional<QByteArray>>(CancellationToken token)>;
using DesktopUpdatesClock = std::function<QDateTime()>;

struct DesktopUpdatesOptions {
    std::shared_ptr<PreferenceStore> defaults;
    // The running version and build; none: the build's own.
    std::optional<QString> version;
    std::optional<qint64> build;
    // None: a new DesktopChannelTransport per check.
    DesktopChannelLoader loader;
    // None: the system clock.
    DesktopUpdatesClock clock;
    DesktopUpdaterSetup updater;
    // None: the build's.
    std::optional<DesktopChannelSettings> channelSettings;
};

class DesktopUpdates final : public QObject {
    Q_OBJECT

public:
    inline static const QString automaticKey = QStringLiteral("desktop.updates.automatic");
    inline static const QString lastAttemptKey = QStringLiteral("desktop.updates.lastAttempt");
    inline static const QString dismissedNoticesKey = QStringLiteral("desktop.updates.dismissedNotices");
    inline static const QString dismissedReleaseKey = QStringLiteral("desktop.updates.dismissedRelease");
    inline static const QString highestRevisionKey = QStringLiteral("desktop.updates.highestRevision");

    static constexpr qint64 checkInterval = 86400; // seconds
    static constexpr qsizetype maximumDismissedIDs = 100;

    static QString checkingStatus();
    static QString noReleaseStatus();
    static QString releaseAvailableStatus();
    static QString failureStatus();
    static QString notConfiguredStatus();
    // What the settings say in place of the automatic-check switch when the build has no channel.
    static QString noChannelText();

    explicit DesktopUpdates(DesktopUpdatesOptions options, QObject* parent = nullptr);
    ~DesktopUpdates() override;

    bool automaticallyChecks() const { return m_automaticallyChecks; }
    const std::optional<DesktopChannel>& channel() const { return m_channel; }
    bool isChecking() const { return m_isChecking; }
    const QString& status() const { return m_status; }
    const QStringList& dismissedIDs() const { return m_dismissedIDs; }
    const std::optional<QString>& dismissedRelease() const { return m_dismissedRelease; }
    const QString& currentVersion() const { return m_currentVersion; }
    qint64 currentBuild() const { return m_currentBuild; }
    const std::optional<QDateTime>& lastAttempt() const { return m_lastAttempt; }
    qint64 highestRevision() const { return m_highestRevision; }
    Updater* updater() const { return m_updater.get(); }
    const DesktopUpdaterPolicy& updaterPolicy() const { return m_updaterPolicy; }
    // The channel's host and platform: the views name the host and check links against it.
    const DesktopChannelSettings& channelSettings() const { return m_settings; }
    // False when the build names no channel host: then no check is ever made, due or asked for.
    bool hasChannel() const { return m_settings.hasHost(); }

    // Stores the choice on every assignment; switching off also ends a running check.
    void setAutomaticallyChecks(bool value);

    // A check when automatic checks are on and none started in the last 86400 s (or the last
    // start lies in the future). Never without a channel.
    void checkIfDue();
    // Starts a check unless one runs; without force only while automatic checks are on. Never
    // without a channel.
    void check(bool force);

    std::optional<DesktopChannel::Release> availableRelease() const;
    QList<DesktopChannel::Announcement> visibleAnnouncements() const;
    std::optional<DesktopChannel::Release> bannerRelease() const;
    void dismissAnnouncement(const QString& id);
    void dismissRelease();

    // The menu's, the settings' and the banner's updater entry.
    void runUpdaterEntry();

    // A decimal build text with an optional sign; anything else (empty, other characters, an
    // overflow) gives 0.
    static qint64 parseBuildNumber(QStringView text);
    // Element by element; a proper prefix precedes; equal lists do not.
    static bool versionComponentsPrecede(const QList<qint64>& left, const QList<qint64>& right);

Q_SIGNALS:
    void automaticallyChecksChanged();
    void channelChanged();
    void isCheckingChanged();
    void statusChanged();
    void dismissedIDsChanged();
    void dismissedReleaseChanged();

private:
    void setChannel(const std::optional<DesktopChannel>& value);
    void setIsChecking(bool value);
    void setStatus(const QString& value);
    void write(const QString& key, const QVariant& value);
    void applySuccess(Generation::Ticket ticket, DesktopChannel document);
    void applyFailure(Generation::Ticket ticket);

    std::shared_ptr<PreferenceStore> m_defaults;
    DesktopChannelLoader m_loader;
    DesktopUpdatesClock m_clock;
    DesktopChannelSettings m_settings;

    bool m_automaticallyChecks = true;
    std::optional<DesktopChannel> m_channel;
    bool m_isChecking = false;
    QString m_status;
    QString m_statusBeforeCheck;
    QStringList m_dismissedIDs;
    std::optional<QString> m_dismissedRelease;
    QString m_currentVersion;
    qint64 m_currentBuild = 0;
    std::optional<QDateTime> m_lastAttempt;
    qint64 m_highestRevision = 0;
    TaskHandle<bool, CancellationError> m_operation;
    Generation m_generation;
    DesktopUpdaterPolicy m_updaterPolicy;
    std::unique_ptr<Updater> m_updater;
};

} // namespace lumavoce
