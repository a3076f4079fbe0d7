#pragma once

// An update controller over a scripted channel, for the news views' tests and screenshots: the
// channel's bytes are set by the test (or none: the fetch fails), a check can be held open until
// released, the clock is the fixture's, and an optional fake update framework counts its calls.

#include "services/updates/desktop_updates.h"
#include "library/preferences/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace lumavoce::testing {

class FakeUpdater final : public Updater {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void setAutomaticallyChecksForUpdates(bool) override { }
    void setAutomaticallyDownloadsUpdates(bool) override { }
    void setSendsSystemProfile(bool) override { }
    void setUserAgentString(const QString&) override { }
    void startUpdater() override { }

    bool canCheck = true;
    int checks = 0;
};

class NewsFixture {
public:
    explicit NewsFixture(DesktopChannelSettings settings = {QStringLiteral("news.example.org"),
                                                            QStringLiteral("linux")})
        : settings(std::move(settings))
    {
    }
    ~NewsFixture() { release(); }
    NewsFixture(const NewsFixture&) = delete;
    NewsFixture& operator=(const NewsFixture&) = delete;

    static QDateTime start() { return QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC); }

    // A controller at version 1.2.0, build 40, with automatic checks as stored (on by default).
    std::unique_ptr<DesktopUpdates> make(bool withUpdater = false)
    {
        DesktopUpdatesOptions options;
        options.defaults = preferences;
        options.version = QStringLiteral("1.2.0");
        options.build = 40;
        options.channelSettings = settings;
        options.clock = [this] { return now; };
        options.loader = [this](CancellationToken) -> QCoro::Task<std::optional<QByteArray>> {
            if (holds)
                co_await Held{this};
            co_return answer;
        };
        if (withUpdater) {
            options.updater.frameworkAllowed = true;
            options.updater.publicKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
            options.updater.makeUpdater = [this](DesktopUpdaterPolicy&) {
                auto made = std::make_unique<FakeUpdater>();
                updater = made.get();
                return made;
            };
        }
        return std::make_unique<DesktopUpdates>(std::move(options));
    }

    QJsonObject release(const QString& version, qint64 build, const QString& title, const QString& notes) const
    {
        return QJsonObject{{"version", version},
                           {"build", build},
                           {"title", title},
                           {"notes", notes},
                           {"downloadURL", link(QStringLiteral("/download"))}};
    }

    // Visible from an hour before the fixture's start to a day after it unless told otherwise.
    QJsonObject announcement(const QString& id, const QString& title, const QString& body,
                             std::optional<QString> path = std::nullopt, qint64 startsInSeconds = -3600,
                             qint64 endsInSeconds = 86400) const
    {
        QJsonObject object{{"id", id},
                           {"platforms", QJsonArray{settings.platformKey}},
                           {"title", title},
                           {"body", body},
                           {"startsAt", stamp(start().addSecs(startsInSeconds))},
                           {"endsAt", stamp(start().addSecs(endsInSeconds))},
                           {"minBuild", 0}};
        if (path)
            object.insert("url", link(*path));
        return object;
    }

    // Sets the channel the next check fetches.
    void setChannel(std::optional<QJsonObject> platformRelease, QJsonArray announcements = {})
    {
        QJsonObject releases;
        if (platformRelease)
            releases.insert(settings.platformKey, *platformRelease);
        const QJsonObject object{{"schemaVersion", 1},
                                 {"product", "Lumavoce"},
                                 {"revision", ++revision},
                                 {"publishedAt", stamp(start().addSecs(-3600))},
                                 {"expiresAt", stamp(start().addDays(30))},
                                 {"releases", releases},
                                 {"announcements", announcements},
                                 {"advertising", QJsonObject{{"enabled", false}}}};
        answer = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // A forced check that runs to its end; false when it did not end in time.
    bool checkNow(DesktopUpdates& updates)
    {
        updates.check(true);
        // The screenshots program runs without QtTest, so the wait is spelled out.
        const QDeadlineTimer deadline(5000);
        while (updates.isChecking() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return !updates.isChecking();
    }

    // Lets a held check go on (at once, from here).
    void release()
    {
        holds = false;
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }

    QString link(const QString& path) const { return QStringLiteral("https://") + settings.host + path; }
    static QString stamp(const QDateTime& instant) { return instant.toString(Qt::ISODate); }

    DesktopChannelSettings settings;
    std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
    QDateTime now = start();
    std::optional<QByteArray> answer;
    bool holds = false;
    FakeUpdater* updater = nullptr;

private:
    struct Held {
        NewsFixture* fixture;
        bool await_ready() const { return !fixture->holds; }
        void await_suspend(std::coroutine_handle<> handle) const { fixture->waiting = handle; }
        void await_resume() const { }
    };

    std::coroutine_handle<> waiting;
    qint64 revision = 0;
};

} // namespace lumavoce::testing
