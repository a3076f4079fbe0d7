/*
 * Runs the channel checks and answers questions from the last accepted document. check() starts a
 * task that loads the bytes, decodes them and ends in applySuccess() or applyFailure(); both
 * ignore a ticket that is no longer current. The private setters emit their signal only on a real
 * change, and preferences are saved through write(), which does nothing without a store. The
 * release and announcement queries compare with the clock on each call, so a document can expire
 * without any signal.
 */
#include "services/updates/desktop_updates.h"

#include "services/updates/desktop_channel_transport.h"

#include <QPointer>

#include <limits>

namespace lumavoce {

namespace {

QString releaseKey(const DesktopChannel::Release& release)
{
    // Version 1.4.0 with build 57 gives "1.4.0:57". A later build of the same version has another
    // key, so dismissing one does not hide the next.
    return release.version + u':' + QString::number(release.build);
}

QList<qint64> components(const std::array<qint64, 3>& parsed)
{
    return {parsed[0], parsed[1], parsed[2]};
}

QCoro::Task<std::optional<QByteArray>> loadFromTransport(CancellationToken token)
{
    const DesktopChannelTransport transport;
    auto fetch = transport.fetch(token);
    auto fetched = co_await std::move(fetch);
    // A network error, a refused answer and a cancellation all become an empty result here; the
    // check tells a cancellation apart by its own token.
    if (!fetched)
        co_return std::nullopt;
    co_return std::move(*fetched);
}

} // namespace

QString DesktopUpdates::checkingStatus()
{
    return QStringLiteral("Checking for Lumavoce news\u2026");
}
QString DesktopUpdates::noReleaseStatus()
{
    return QStringLiteral("No new Lumavoce release is announced.");
}
QString DesktopUpdates::releaseAvailableStatus()
{
    return QStringLiteral("A Lumavoce update is available.");
}
QString DesktopUpdates::failureStatus()
{
    return QStringLiteral("Couldn\u2019t check right now. Your books and offline listening are unaffected.");
}
QString DesktopUpdates::notConfiguredStatus()
{
    return QStringLiteral("Signed updates are not configured in this preview. Offline reading remains available.");
}
QString DesktopUpdates::noChannelText()
{
    return QStringLiteral("This build checks for no updates or news: it sends no request to any server. Reading "
                          "always works offline.");
}

DesktopUpdates::DesktopUpdates(DesktopUpdatesOptions options, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(options.defaults))
    , m_loader(options.loader ? std::move(options.loader) : DesktopChannelLoader(loadFromTransport))
    , m_clock(options.clock ? std::move(options.clock)
                            : DesktopUpdatesClock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_settings(options.channelSettings.value_or(DesktopChannelSettings::build()))
{
    m_currentVersion = options.version.value_or(QStringLiteral(LUMAVOCE_APPLICATION_VERSION));
    m_currentBuild = options.build.value_or(parseBuildNumber(QStringLiteral(LUMAVOCE_APPLICATION_BUILD)));

    if (m_defaults) {
        m_automaticallyChecks = m_defaults->boolean(automaticKey).value_or(true);
        // A stored value of another type is ignored, which leaves no last attempt and makes the
        // next checkIfDue() start a check.
        if (const auto stored = m_defaults->value(lastAttemptKey); stored && stored->typeId() == QMetaType::QDateTime)
            m_lastAttempt = stored->toDateTime();
        m_dismissedIDs = m_defaults->stringList(dismissedNoticesKey).value_or(QStringList());
        // New entries are appended, so the oldest stand in front: of 103 stored IDs the first 3
        // go.
        if (m_dismissedIDs.size() > maximumDismissedIDs)
            m_dismissedIDs = m_dismissedIDs.mid(m_dismissedIDs.size() - maximumDismissedIDs);
        m_dismissedRelease = m_defaults->string(dismissedReleaseKey);
        m_highestRevision = m_defaults->integer(highestRevisionKey).value_or(0);
    }

    // The factory receives a reference to m_updaterPolicy. That member is declared before
    // m_updater and is therefore destroyed after it; keep this order.
    m_updater = setUpUpdater(options.updater, m_updaterPolicy);
}

DesktopUpdates::~DesktopUpdates()
{
    m_operation.cancel();
}

qint64 DesktopUpdates::parseBuildNumber(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        index = 1;
    }
    if (index == text.size())
        return 0;
    // Accumulated as a negative number so that the lowest value fits too.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t unit = text.at(index).unicode();
        if (unit < u'0' || unit > u'9')
            return 0;
        const int digit = unit - u'0';
        // Tests whether the next step would pass the lowest value, without overflowing itself.
        // With value at -922337203685477580, digit 8 gives the limit -922337203685477580 and is
        // accepted, reaching the minimum exactly; digit 9 gives -922337203685477579, so the text
        // yields 0.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign ends up here: it has no positive qint64, and
        // negating it would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return 0;
        return -value;
    }
    return value;
}

bool DesktopUpdates::versionComponentsPrecede(const QList<qint64>& left, const QList<qint64>& right)
{
    // Numbers are compared, not text, so {1, 9, 0} precedes {1, 10, 0}; {1, 4} precedes {1, 4, 0}
    // through the length.
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype index = 0; index < common; ++index)
        if (left.at(index) != right.at(index))
            return left.at(index) < right.at(index);
    return left.size() < right.size();
}

void DesktopUpdates::write(const QString& key, const QVariant& value)
{
    if (m_defaults)
        m_defaults->setValue(key, value);
}

void DesktopUpdates::setAutomaticallyChecks(bool value)
{
    if (m_automaticallyChecks != value) {
        m_automaticallyChecks = value;
        Q_EMIT automaticallyChecksChanged();
    }
    write(automaticKey, value);
    if (!value) {
        // Read before setIsChecking(false) clears it, since it decides below whether there is a
        // status to bring back.
        const bool wasChecking = m_isChecking;
        m_operation.cancel();
        m_operation = {};
        setIsChecking(false);
        // Makes the running check's ticket stale, so a result that still gets through is dropped
        // as well.
        m_generation.advance();
        // The check that was cut short leaves no status of its own behind.
        if (wasChecking)
            setStatus(m_statusBeforeCheck);
    }
}

void DesktopUpdates::checkIfDue()
{
    if (!m_automaticallyChecks || !hasChannel())
        return;
    if (!m_lastAttempt) {
        check(false);
        return;
    }
    // After the clock was set back, the elapsed time would be negative and hold off checks until
    // the clock caught up; checking now also replaces the bad time.
    if (*m_lastAttempt > m_clock()) {
        check(false);
        return;
    }
    if (m_lastAttempt->secsTo(m_clock()) >= checkInterval)
        check(false);
}

void DesktopUpdates::check(bool force)
{
    if (m_isChecking || !hasChannel())
        return;
    if (!force && !m_automaticallyChecks)
        return;
    const Generation::Ticket ticket = m_generation.advance();
    m_statusBeforeCheck = m_status;
    setIsChecking(true);
    setStatus(checkingStatus());
    // Recorded at the start and whatever the outcome, so a failed check also waits the full
    // interval before the next automatic one.
    m_lastAttempt = m_clock();
    write(lastAttemptKey, *m_lastAttempt);

    const QPointer<DesktopUpdates> weak(this);
    auto handle = TaskHandle<bool, CancellationError>::start(
        [weak, loader = m_loader, clock = m_clock, settings = m_settings,
         ticket](CancellationToken token) -> QCoro::Task<Result<bool, CancellationError>> {
            auto load = loader(token);
            const std::optional<QByteArray> bytes = co_await std::move(load);
            // The controller may have been destroyed or the check cancelled during the wait.
            // Neither counts as a failure: the channel and status stay as they are.
            if (!weak || token.isCancelled())
                co_return false;
            if (!bytes) {
                weak->applyFailure(ticket);
                co_return false;
            }
            auto decoded = DesktopChannel::decodeValidated(*bytes, clock(), settings);
            if (!weak || token.isCancelled())
                co_return false;
            if (!decoded) {
                weak->applyFailure(ticket);
                co_return false;
            }
            weak->applySuccess(ticket, std::move(*decoded));
            co_return true;
        });
    // A loader that answers at once has already finished the check.
    if (m_isChecking && m_generation.isCurrent(ticket))
        m_operation = std::move(handle);
}

void DesktopUpdates::applySuccess(Generation::Ticket ticket, DesktopChannel document)
{
    if (!m_generation.isCurrent(ticket))
        return;
    // An equal revision is accepted, a lower one counts as a failed check: with 12 as the highest,
    // 12 and 13 pass and 11 does not. The highest is stored, so the rule holds across restarts.
    if (document.revision < m_highestRevision) {
        applyFailure(ticket);
        return;
    }
    m_highestRevision = document.revision;
    write(highestRevisionKey, QVariant::fromValue(m_highestRevision));
    // Must come before the status, because availableRelease() reads the new channel.
    setChannel(std::move(document));
    setStatus(availableRelease() ? releaseAvailableStatus() : noReleaseStatus());
    setIsChecking(false);
    m_operation = {};
}

void DesktopUpdates::applyFailure(Generation::Ticket ticket)
{
    if (!m_generation.isCurrent(ticket))
        return;
    // The earlier document is dropped too, so its release and announcements disappear until a
    // check succeeds; the highest revision stays.
    setChannel(std::nullopt);
    setStatus(failureStatus());
    setIsChecking(false);
    m_operation = {};
}

std::optional<DesktopChannel::Release> DesktopUpdates::availableRelease() const
{
    if (!m_channel)
        return std::nullopt;
    if (!(m_channel->expiresAt > m_clock()))
        return std::nullopt;
    const DesktopChannel::Release* release = m_channel->releases.find(m_settings.platformKey);
    if (!release)
        return std::nullopt;
    const auto offered = DesktopChannel::parseReleaseVersion(release->version);
    const auto running = DesktopChannel::parseReleaseVersion(m_currentVersion);
    if (!offered || !running)
        return std::nullopt;
    // The version decides first and the build only breaks a tie. For a running 1.4.0 build 50,
    // 1.4.1 is offered whatever its build, 1.4.0 only from build 51, and 1.3.9 not even with build
    // 90.
    if (versionComponentsPrecede(components(*running), components(*offered)))
        return *release;
    if (*running == *offered && m_currentBuild < release->build)
        return *release;
    return std::nullopt;
}

QList<DesktopChannel::Announcement> DesktopUpdates::visibleAnnouncements() const
{
    const QDateTime now = m_clock();
    QList<DesktopChannel::Announcement> visible;
    if (!m_channel || !(m_channel->expiresAt > now))
        return visible;
    for (const DesktopChannel::Announcement& announcement : m_channel->announcements) {
        // The start time is included and the end time is not, while both build limits are
        // included: 40 to 50 shows the notice on builds 40 and 50. Without a maxBuild there is no
        // upper limit.
        if (!announcement.platforms.contains(m_settings.platformKey) || announcement.startsAt > now
            || !(now < announcement.endsAt) || announcement.minBuild > m_currentBuild
            || (announcement.maxBuild && *announcement.maxBuild < m_currentBuild)
            || m_dismissedIDs.contains(announcement.id))
            continue;
        visible.append(announcement);
    }
    return visible;
}

std::optional<DesktopChannel::Release> DesktopUpdates::bannerRelease() const
{
    auto release = availableRelease();
    // Dismissal hides only the banner; availableRelease() goes on reporting the release.
    if (!release || m_dismissedRelease == releaseKey(*release))
        return std::nullopt;
    return release;
}

void DesktopUpdates::dismissAnnouncement(const QString& id)
{
    QStringList dismissed = m_dismissedIDs;
    // Removing before appending keeps IDs unique and moves a repeated one to the newest place.
    // When a new ID makes 101, the oldest is forgotten and its announcement may show again.
    dismissed.removeAll(id);
    dismissed.append(id);
    if (dismissed.size() > maximumDismissedIDs)
        dismissed = dismissed.mid(dismissed.size() - maximumDismissedIDs);
    if (dismissed != m_dismissedIDs) {
        m_dismissedIDs = dismissed;
        Q_EMIT dismissedIDsChanged();
    }
    write(dismissedNoticesKey, m_dismissedIDs);
}

void DesktopUpdates::dismissRelease()
{
    // The key comes from the release on offer now; if it has expired in the meantime, nothing is
    // dismissed.
    const auto release = availableRelease();
    if (!release)
        return;
    const QString key = releaseKey(*release);
    if (m_dismissedRelease != key) {
        m_dismissedRelease = key;
        Q_EMIT dismissedReleaseChanged();
    }
    write(dismissedReleaseKey, key);
}

void DesktopUpdates::runUpdaterEntry()
{
    if (!m_updater) {
        setStatus(notConfiguredStatus());
        return;
    }
    // An updater that cannot check at the moment is left alone, and the status does not change.
    if (m_updater->canCheckForUpdates())
        m_updater->checkForUpdates();
}

void DesktopUpdates::setChannel(const std::optional<DesktopChannel>& value)
{
    if (m_channel == value)
        return;
    m_channel = value;
    Q_EMIT channelChanged();
}

void DesktopUpdates::setIsChecking(bool value)
{
    if (m_isChecking == value)
        return;
    m_isChecking = value;
    Q_EMIT isCheckingChanged();
}

void DesktopUpdates::setStatus(const QString& value)
{
    if (m_status == value)
        return;
    m_status = value;
    Q_EMIT statusChanged();
}

} // namespace lumavoce
