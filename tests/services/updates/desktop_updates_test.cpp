/*
 * Tests the update checker with a fake loader, a settable clock and an in-memory preference store,
 * so no network or real time decides an outcome. A test sets the document the loader will return,
 * runs a check, and reads status, channel, offers and stored preferences. Without a hold the
 * loader finishes inside the call, so results can be read on the next line; with a hold it
 * suspends on a gate that the event loop opens later. The store outlives single checker objects,
 * which is how tests see what a new one reads back. The last parts cover number parsing and the
 * setup of the updater.
 */
#include "services/updates/desktop_updates.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <coroutine>
#include <limits>
#include <utility>

namespace lumavoce {
namespace {

// The platform name has to match the "linux" keys and lists in the helpers below, or releases and
// announcements would be taken for another platform's.
const DesktopChannelSettings linuxBuild{QStringLiteral("channel.example.org"), QStringLiteral("linux")};
// The fixed "now" that the documents are built around: published an hour before it, expiring 30
// days after it.
const QDateTime start = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QString stamp(const QDateTime& instant)
{
    return instant.toString(Qt::ISODate);
}

QJsonObject release(const QString& version, qint64 build)
{
    return QJsonObject{{"version", version},
                       {"build", build},
                       {"title", "Lumavoce"},
                       {"notes", "Notes."},
                       {"downloadURL", "https://channel.example.org/download"}};
}

// An absent maxBuild leaves the key out altogether instead of writing null, so the announcement
// has no upper build limit.
QJsonObject announcement(const QString& id, const QDateTime& startsAt, const QDateTime& endsAt,
                         QJsonArray platforms = {"linux"}, std::optional<qint64> maxBuild = std::nullopt)
{
    QJsonObject object{{"id", id},        {"platforms", platforms},      {"title", "News"},
                       {"body", "Body."}, {"startsAt", stamp(startsAt)}, {"endsAt", stamp(endsAt)},
                       {"minBuild", 0}};
    if (maxBuild)
        object.insert("maxBuild", *maxBuild);
    return object;
}

QByteArray document(qint64 revision, std::optional<QJsonObject> linuxRelease = std::nullopt,
                    QJsonArray announcements = {})
{
    // A macOS release 9.9.9 is in each document, so a checker that ignored the platform would
    // offer it even where the test expects no release.
    QJsonObject releases{{"macos", release("9.9.9", 1)}};
    if (linuxRelease)
        releases.insert("linux", *linuxRelease);
    const QJsonObject object{{"schemaVersion", 1},
                             {"product", "Lumavoce"},
                             {"revision", revision},
                             {"publishedAt", stamp(start.addSecs(-3600))},
                             {"expiresAt", stamp(start.addDays(30))},
                             {"releases", releases},
                             {"announcements", announcements},
                             {"advertising", QJsonObject{{"enabled", false}}}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds a coroutine until opened from the event loop.
struct Gate {
    bool open = false;
    std::coroutine_handle<> waiting;

    // The awaiter may be copied on its way to the coroutine; it points back at the gate.
    struct Awaiter {
        Gate* gate;
        bool await_ready() const { return gate->open; }
        // Holds one handle: a second coroutine waiting on the same gate would overwrite the first,
        // which would then not be resumed.
        void await_suspend(std::coroutine_handle<> handle) const { gate->waiting = handle; }
        void await_resume() const { }
    };
    Awaiter wait() { return Awaiter{this}; }

    void openLater()
    {
        // A zero timer fires from the event loop, after the caller has returned, so the resumed
        // coroutine does not run inside the caller's stack. The gate must still exist by then.
        QTimer::singleShot(0, [this] {
            // Stays true from here on, so later waits on this gate pass without suspending.
            open = true;
            // The member is cleared before resuming, so a handle can't be resumed twice and the
            // coroutine finds an empty slot if it waits again.
            if (auto handle = std::exchange(waiting, {}))
                handle.resume();
        });
    }
};

// A loader whose answer the test sets, and which can be held open until released.
struct FakeChannel {
    std::optional<QByteArray> answer = document(1);
    bool holds = false;
    int calls = 0;
    Gate release;
    QDateTime now = start;

    DesktopChannelLoader loader()
    {
        // The coroutine reads its captured pointer from the lambda object, so whoever stores the
        // loader must keep it alive while a call is suspended. The channel must outlive it too.
        return [this](CancellationToken) -> QCoro::Task<std::optional<QByteArray>> {
            // Counted before the gate, so a held call shows up at once.
            ++calls;
            if (holds)
                co_await release.wait();
            // Read after the gate opens, so a held check returns whatever the answer is at release
            // time, not at the call.
            co_return answer;
        };
    }
    DesktopUpdatesClock clock()
    {
        // Reads the field on each call, so a test moves time by assigning to it, even for a
        // checker already made.
        return [this] { return now; };
    }
};

class Updates : public ::testing::Test {
protected:
    // Each checker shares the fixture's current store and channel, so a second one starts from
    // what the first one saved. Build 40 is the running build that release and announcement tests
    // are set against.
    std::unique_ptr<DesktopUpdates> make(std::optional<QString> version = QStringLiteral("1.2.3"),
                                         std::optional<qint64> build = 40, DesktopUpdaterSetup updater = {})
    {
        DesktopUpdatesOptions options;
        options.defaults = m_preferences;
        options.version = std::move(version);
        options.build = build;
        options.loader = m_channel.loader();
        options.clock = m_channel.clock();
        options.updater = std::move(updater);
        options.channelSettings = linuxBuild;
        return std::make_unique<DesktopUpdates>(std::move(options));
    }

    void finishHeldCheck(DesktopUpdates& updates)
    {
        m_channel.release.openLater();
        // Spins the event loop, which the gate's timer needs, and gives up after 5 s if the check
        // is still running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !updates.isChecking(); }, 5000));
    }

    std::shared_ptr<InMemoryPreferenceStore> m_preferences = std::make_shared<InMemoryPreferenceStore>();
    FakeChannel m_channel;
};

TEST_F(Updates, ChecksAtMostOncePerDayCountedFromTheLastAttemptsStart)
{
    // A failed check uses up the day's attempt just as a successful one does.
    for (const bool succeeds : {true, false}) {
        // A new store per round; the attempt saved in the first round would otherwise keep the
        // second from being due.
        m_preferences = std::make_shared<InMemoryPreferenceStore>();
        m_channel.calls = 0;
        m_channel.now = start;
        m_channel.answer = succeeds ? std::optional<QByteArray>(document(1)) : std::nullopt;
        const auto updates = make();
        EXPECT_TRUE(updates->automaticallyChecks());
        updates->checkIfDue(); // no attempt yet
        EXPECT_EQ(m_channel.calls, 1);
        EXPECT_EQ(updates->status(), succeeds ? DesktopUpdates::noReleaseStatus() : DesktopUpdates::failureStatus());
        EXPECT_EQ(updates->lastAttempt(), start);
        const auto stored = m_preferences->value(DesktopUpdates::lastAttemptKey);
        ASSERT_TRUE(stored);
        // The type is checked as well as the value, since a date saved as text would be read back
        // as absent.
        EXPECT_EQ(stored->typeId(), QMetaType::QDateTime);
        EXPECT_EQ(stored->toDateTime(), start);

        m_channel.now = start.addSecs(600);
        updates->checkIfDue();
        EXPECT_EQ(m_channel.calls, 1);
        // One second short of a day: 86399 s is not due, 86400 s is. The quiet calls in between
        // must not move the stored start, or the later one would not be due.
        m_channel.now = start.addSecs(86399);
        updates->checkIfDue();
        EXPECT_EQ(m_channel.calls, 1);
        m_channel.now = start.addSecs(86400);
        updates->checkIfDue();
        EXPECT_EQ(m_channel.calls, 2);
    }

    // An attempt stored an hour ahead (the clock was set back): due at once.
    m_channel.calls = 0;
    m_channel.now = start;
    m_preferences->setValue(DesktopUpdates::lastAttemptKey, start.addSecs(3600));
    make()->checkIfDue();
    EXPECT_EQ(m_channel.calls, 1);

    // Checks off: never due; a forced check still runs.
    m_channel.calls = 0;
    m_preferences->setValue(DesktopUpdates::automaticKey, false);
    m_preferences->remove(DesktopUpdates::lastAttemptKey);
    const auto off = make();
    off->checkIfDue();
    // With automatic checks off, an unforced check does nothing even though no attempt is stored.
    off->check(false);
    EXPECT_EQ(m_channel.calls, 0);
    off->check(true);
    EXPECT_EQ(m_channel.calls, 1);
}

TEST_F(Updates, ACheckInFlightIgnoresAnotherAndStoresItsStartFirst)
{
    m_channel.holds = true;
    m_channel.answer = std::nullopt;
    const auto updates = make();
    updates->check(false);
    EXPECT_TRUE(updates->isChecking());
    EXPECT_EQ(updates->status(), DesktopUpdates::checkingStatus());
    // The start is stored while the answer is still pending, so an interrupted check also counts
    // as an attempt.
    EXPECT_EQ(m_preferences->value(DesktopUpdates::lastAttemptKey), QVariant(start));
    // Even a forced check is ignored while one is running; the loader's count stays at 1.
    updates->check(true);
    EXPECT_EQ(m_channel.calls, 1);
    finishHeldCheck(*updates);
    EXPECT_EQ(updates->status(), DesktopUpdates::failureStatus());
    EXPECT_EQ(updates->channel(), std::nullopt);
}

TEST_F(Updates, SwitchingOffMidCheckDropsTheLateResultAndRestoresTheStatus)
{
    m_channel.answer = document(3);
    const auto updates = make();
    updates->check(true);
    ASSERT_TRUE(updates->channel());
    // A copy, so the comparison at the end is with the channel as it was before the second check.
    const DesktopChannel held = *updates->channel();
    EXPECT_EQ(updates->status(), DesktopUpdates::noReleaseStatus());

    m_channel.holds = true;
    m_channel.answer = document(5);
    updates->check(true);
    EXPECT_EQ(updates->status(), DesktopUpdates::checkingStatus());
    // Attached after the check began, so the single signal counted is the one for its end.
    QSignalSpy checking(updates.get(), &DesktopUpdates::isCheckingChanged);
    // This ends the running check at once, although it was a forced one, and puts back the status
    // from before it.
    updates->setAutomaticallyChecks(false);
    EXPECT_FALSE(updates->isChecking());
    EXPECT_EQ(checking.count(), 1);
    EXPECT_EQ(updates->status(), DesktopUpdates::noReleaseStatus());
    EXPECT_EQ(m_preferences->boolean(DesktopUpdates::automaticKey), false);

    m_channel.release.openLater();
    // isChecking is already false, so it can't tell when the late answer is in. The fixed wait
    // lets the gate open and the loader return revision 5.
    QTest::qWait(50);
    EXPECT_EQ(updates->channel(), held);
    // Still 3: a dropped answer must not raise the revision, or a later document with revision 4
    // would be refused.
    EXPECT_EQ(updates->highestRevision(), 3);
    EXPECT_EQ(updates->status(), DesktopUpdates::noReleaseStatus());
}

TEST_F(Updates, ARevisionIsNeverRolledBack)
{
    const auto updates = make();
    m_channel.answer = document(9);
    updates->check(true);
    EXPECT_EQ(updates->highestRevision(), 9);
    EXPECT_EQ(m_preferences->integer(DesktopUpdates::highestRevisionKey), 9);

    // 7 is below the stored 9, so the check fails. The channel held before is cleared too, not
    // kept, while the highest revision stays.
    m_channel.answer = document(7);
    updates->check(true);
    EXPECT_EQ(updates->status(), DesktopUpdates::failureStatus());
    EXPECT_EQ(updates->channel(), std::nullopt);
    EXPECT_EQ(updates->highestRevision(), 9);
    EXPECT_EQ(m_preferences->integer(DesktopUpdates::highestRevisionKey), 9);

    // Equal to the highest is accepted; otherwise fetching an unchanged document again would fail.
    m_channel.answer = document(9);
    updates->check(true);
    ASSERT_TRUE(updates->channel());
    EXPECT_EQ(updates->channel()->revision, 9);

    // An invalid document fails the same way.
    m_channel.answer = QByteArray("{}");
    updates->check(true);
    EXPECT_EQ(updates->channel(), std::nullopt);
    EXPECT_EQ(updates->status(), DesktopUpdates::failureStatus());
}

TEST_F(Updates, OnlyANewerReleaseOfThisPlatformIsOffered)
{
    // Versions are compared first and by number, so 1.10.0 is newer than 1.9.9, and 1.2.2 with
    // build 99 is older than 1.2.3 with build 40. The build decides between equal versions, where
    // it must be greater. A running version that is not three plain numbers, such as 1.2 or
    // 1.2.3-beta, gets no offer.
    const struct {
        const char* running;
        qint64 runningBuild;
        const char* offered;
        qint64 offeredBuild;
        bool available;
    } cases[] = {
        {"1.2.3", 40, "1.2.3", 41, true},      {"1.2.3", 40, "1.2.3", 40, false}, {"1.2.3", 40, "1.2.3", 39, false},
        {"1.2.3", 40, "1.2.4", 1, true},       {"1.2.3", 40, "1.2.2", 99, false}, {"1.2", 40, "1.2.4", 1, false},
        {"1.2.3-beta", 40, "1.2.4", 1, false}, {"1.9.9", 1, "1.10.0", 1, true},   {"1.10.0", 1, "1.9.9", 9, false},
    };
    for (const auto& row : cases) {
        // The rows share one store, so revision 1 is at first new and then equal to the highest,
        // which is still accepted.
        m_channel.answer = document(1, release(QLatin1String(row.offered), row.offeredBuild));
        const auto updates = make(QLatin1String(row.running), row.runningBuild);
        updates->check(true);
        EXPECT_EQ(updates->availableRelease().has_value(), row.available)
            << row.running << "+" << row.runningBuild << " vs " << row.offered << "+" << row.offeredBuild;
        EXPECT_EQ(updates->status(),
                  row.available ? DesktopUpdates::releaseAvailableStatus() : DesktopUpdates::noReleaseStatus());
    }

    // A dismissal hides exactly that version and build.
    m_channel.answer = document(1, release("1.2.4", 7));
    const auto updates = make();
    updates->check(true);
    ASSERT_TRUE(updates->bannerRelease());
    updates->dismissRelease();
    EXPECT_EQ(updates->dismissedRelease(), QStringLiteral("1.2.4:7"));
    EXPECT_EQ(m_preferences->string(DesktopUpdates::dismissedReleaseKey), QStringLiteral("1.2.4:7"));
    EXPECT_EQ(updates->bannerRelease(), std::nullopt);
    // Dismissing hides the banner alone; the release itself stays available.
    EXPECT_TRUE(updates->availableRelease());
    // Same version, but the dismissed entry is "1.2.4:7" and this release is build 8, so the
    // banner returns.
    m_channel.answer = document(2, release("1.2.4", 8));
    updates->check(true);
    ASSERT_TRUE(updates->bannerRelease());
    EXPECT_EQ(updates->bannerRelease()->build, 8);

    // Once the channel has expired nothing is offered.
    m_channel.now = start.addDays(30);
    EXPECT_EQ(updates->availableRelease(), std::nullopt);
}

TEST_F(Updates, AnnouncementsShowInTheirWindowForThisBuildUntilDismissed)
{
    // The clock stands at start. The window includes its first instant and excludes its last, so
    // "starts-now" shows and "ends-now" does not. maxBuild is inclusive: 40 admits the running
    // build 40, 39 does not.
    const QJsonArray announcements{
        announcement("starts-now", start, start.addDays(1)),
        announcement("ends-now", start.addDays(-1), start),
        announcement("max-build-is-this", start.addDays(-1), start.addDays(1), {"linux"}, 40),
        announcement("max-build-below", start.addDays(-1), start.addDays(1), {"linux"}, 39),
        announcement("other-platform", start.addDays(-1), start.addDays(1), {"macos"}),
        announcement("later", start.addSecs(1), start.addDays(1)),
    };
    m_channel.answer = document(1, std::nullopt, announcements);
    const auto updates = make();
    updates->check(true);
    // Asks the checker again on each call, so the second comparison reflects the dismissal.
    auto ids = [&] {
        QStringList shown;
        for (const auto& item : updates->visibleAnnouncements())
            shown.append(item.id);
        return shown;
    };
    EXPECT_EQ(ids(), (QStringList{"starts-now", "max-build-is-this"}));
    updates->dismissAnnouncement(QStringLiteral("starts-now"));
    EXPECT_EQ(ids(), QStringList{"max-build-is-this"});
    EXPECT_EQ(m_preferences->stringList(DesktopUpdates::dismissedNoticesKey), QStringList{"starts-now"});
}

TEST_F(Updates, DismissalsKeepTheLatestHundred)
{
    const auto updates = make();
    // 101 entries, "0" to "100", one over the limit; the oldest, "0", is dropped and "1" becomes
    // the first.
    for (int index = 0; index < 101; ++index)
        updates->dismissAnnouncement(QString::number(index));
    ASSERT_EQ(updates->dismissedIDs().size(), 100);
    EXPECT_EQ(updates->dismissedIDs().first(), QStringLiteral("1"));
    // Dismissing an id again moves it to the end without adding a duplicate, so it is counted as
    // the latest when old ones are dropped.
    updates->dismissAnnouncement(QStringLiteral("50"));
    EXPECT_EQ(updates->dismissedIDs().last(), QStringLiteral("50"));
    EXPECT_EQ(updates->dismissedIDs().count(QStringLiteral("50")), 1);
    EXPECT_EQ(m_preferences->stringList(DesktopUpdates::dismissedNoticesKey), updates->dismissedIDs());

    // A stored list longer than 100 keeps its last 100.
    QStringList stored;
    for (int index = 0; index < 150; ++index)
        stored.append(QString::number(index));
    m_preferences->setValue(DesktopUpdates::dismissedNoticesKey, stored);
    // Trimming happens on reading too: of "0" to "149", the entries from "50" onwards remain.
    EXPECT_EQ(make()->dismissedIDs(), stored.mid(50));
}

TEST_F(Updates, WronglyTypedStoredValuesReadAsAbsent)
{
    // QVariant would convert the text "false" to a bool and "9" to a number. The stored type has
    // to match instead, so each of these falls back to its default.
    m_preferences->setValue(DesktopUpdates::automaticKey, QStringLiteral("false"));
    m_preferences->setValue(DesktopUpdates::lastAttemptKey, QStringLiteral("2026-06-01T12:00:00Z"));
    m_preferences->setValue(DesktopUpdates::dismissedNoticesKey, QStringLiteral("a"));
    m_preferences->setValue(DesktopUpdates::dismissedReleaseKey, 7);
    m_preferences->setValue(DesktopUpdates::highestRevisionKey, QStringLiteral("9"));
    const auto updates = make();
    EXPECT_TRUE(updates->automaticallyChecks());
    EXPECT_EQ(updates->lastAttempt(), std::nullopt);
    EXPECT_TRUE(updates->dismissedIDs().isEmpty());
    EXPECT_EQ(updates->dismissedRelease(), std::nullopt);
    EXPECT_EQ(updates->highestRevision(), 0);

    DesktopUpdatesOptions none;
    none.loader = m_channel.loader();
    none.clock = m_channel.clock();
    // No store, version or build is given. The checker still starts with default settings and a
    // current version that parses as a release version.
    const DesktopUpdates memoryOnly(std::move(none));
    EXPECT_TRUE(memoryOnly.automaticallyChecks());
    EXPECT_FALSE(memoryOnly.currentVersion().isEmpty());
    EXPECT_TRUE(DesktopChannel::parseReleaseVersion(memoryOnly.currentVersion()));
}

TEST(DesktopUpdatesBuild, BuildTextsReadAsSignedDecimals)
{
    // Parsing is strict: a sign alone, a trailing letter, a leading space or non-ASCII text gives
    // 0. Both ends of the 64-bit range are accepted, and one step beyond either gives 0 rather
    // than the nearest limit.
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {
        {"41", 41},
        {"+41", 41},
        {"-3", -3},
        {"", 0},
        {"+", 0},
        {"4x", 0},
        {" 4", 0},
        {"\xd9\xa4", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(DesktopUpdates::parseBuildNumber(QString::fromUtf8(row.text)), row.value) << row.text;

    EXPECT_TRUE(DesktopUpdates::versionComponentsPrecede({1, 9, 9}, {1, 10, 0}));
    // A missing part is not read as zero: where one list is the start of the other, the shorter
    // comes first. Equal lists do not precede each other.
    EXPECT_TRUE(DesktopUpdates::versionComponentsPrecede({1, 2}, {1, 2, 0}));
    EXPECT_FALSE(DesktopUpdates::versionComponentsPrecede({1, 2, 0}, {1, 2, 0}));
}

struct FakeUpdater final : Updater {
    // Owned by the test; it must outlive the updater, which writes to it on each call.
    QStringList* log;
    bool canCheck = true;
    explicit FakeUpdater(QStringList* into)
        : log(into)
    {
    }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { log->append("check"); }
    void setAutomaticallyChecksForUpdates(bool value) override { log->append(QStringLiteral("auto %1").arg(value)); }
    void setAutomaticallyDownloadsUpdates(bool value) override
    {
        log->append(QStringLiteral("download %1").arg(value));
    }
    void setSendsSystemProfile(bool value) override { log->append(QStringLiteral("profile %1").arg(value)); }
    void setUserAgentString(const QString& value) override { log->append(QStringLiteral("agent ") + value); }
    void startUpdater() override { log->append("start"); }
};

TEST_F(Updates, TheUpdaterIsMadeOnlyWithAValidKeyWhereAllowedAndOnlyUsersMayCheck)
{
    // 32 bytes become 44 Base64 characters, the last of them one "=" of padding.
    const QString key = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
    QStringList log;
    const DesktopUpdaterPolicy* given = nullptr;
    bool canCheck = true;
    auto setup = [&](bool allowed, QString text) {
        DesktopUpdaterSetup made;
        made.frameworkAllowed = allowed;
        made.publicKey = std::move(text);
        // Everything is captured by reference, so the test's locals must outlive each setup made
        // here. canCheck is read when an updater is made, so changing it later affects new
        // updaters and not existing ones.
        made.makeUpdater = [&](DesktopUpdaterPolicy& policy) {
            given = &policy;
            auto updater = std::make_unique<FakeUpdater>(&log);
            updater->canCheck = canCheck;
            return updater;
        };
        return made;
    };
    // The 31-byte and 33-byte keys also encode to 44 characters, so text length alone can't reject
    // them; the decoded size has to be 32. The others add a newline, lack the padding, are empty,
    // or hold characters outside the Base64 alphabet.
    for (const QString& bad : {key + u'\n', QString::fromLatin1(QByteArray(31, 'a').toBase64()),
                               QString::fromLatin1(QByteArray(33, 'a').toBase64()), key.left(key.size() - 1), QString(),
                               QStringLiteral("!!!!") + key.mid(4)}) {
        const auto updates = make(QStringLiteral("1.2.3"), 40, setup(true, bad));
        EXPECT_EQ(updates->updater(), nullptr) << bad.toStdString();
        // Without an updater the entry is still callable and explains itself through the status.
        updates->runUpdaterEntry();
        EXPECT_EQ(updates->status(), DesktopUpdates::notConfiguredStatus());
    }
    // A valid key is not enough where the framework is not allowed.
    EXPECT_EQ(make(QStringLiteral("1.2.3"), 40, setup(false, key))->updater(), nullptr);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(isValidUpdaterPublicKey(DesktopUpdaterSetup::buildPublicKey())); // this build ships none

    const auto updates = make(QStringLiteral("1.2.3"), 40, setup(true, key));
    ASSERT_NE(updates->updater(), nullptr);
    // The factory gets the checker's own policy object, not a copy, so an updater may refer to it
    // while the checker lives.
    EXPECT_EQ(given, &updates->updaterPolicy());
    // The order matters: automatic checks, downloads and profile sending are turned off and the
    // agent is set before the start, so the updater does not begin with other settings.
    EXPECT_EQ(log, (QStringList{"auto 0", "download 0", "profile 0", "agent Lumavoce-Desktop-Updates/1", "start"}));
    log.clear();
    updates->runUpdaterEntry();
    EXPECT_EQ(log, QStringList{"check"});
    EXPECT_TRUE(updates->status().isEmpty());

    canCheck = false;
    const auto busy = make(QStringLiteral("1.2.3"), 40, setup(true, key));
    // Making the second updater logged its setup again; clearing it leaves just what the entry
    // does.
    log.clear();
    busy->runUpdaterEntry();
    EXPECT_TRUE(log.isEmpty());
    // An updater that can't check right now is skipped silently, without the status used for a
    // missing one.
    EXPECT_TRUE(busy->status().isEmpty());

    const DesktopUpdaterPolicy& policy = updates->updaterPolicy();
    EXPECT_TRUE(policy.mayPerformUpdateCheck(UpdateCheckKind::userInitiated, nullptr));
    for (const UpdateCheckKind kind : {UpdateCheckKind::background, UpdateCheckKind::informationOnly}) {
        // Fresh for each kind, so an error left from the previous round can't satisfy the
        // comparison.
        UpdatePolicyError error;
        EXPECT_FALSE(policy.mayPerformUpdateCheck(kind, &error));
        EXPECT_EQ(error,
                  (UpdatePolicyError{QStringLiteral("Lumavoce.DesktopUpdates"), 1,
                                     QStringLiteral("Use Check for Updates to review a signed update.")}));
        // The error pointer is optional: null changes nothing about the refusal.
        EXPECT_FALSE(policy.mayPerformUpdateCheck(kind, nullptr));
    }
}

} // namespace
} // namespace lumavoce
