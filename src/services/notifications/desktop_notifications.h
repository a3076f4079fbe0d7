#pragma once

// The application's in-app notification hub. Menu commands and screens post named notifications;
// screens observe them for as long as they exist. One hub is owned by the application and handed
// to the screens (there is no global one).
//
// Delivery is synchronous: `post` calls every observer of the name before it returns, in the
// order they subscribed. An observer's subscriptions end when the observer object is destroyed,
// so no call ever reaches a destroyed observer, even one destroyed by an earlier callback of the
// same post.
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace lumavoce {

struct DesktopNotification {
    QString name;
    // The object that posted, or none.
    QPointer<QObject> sender;
    QVariantMap userInfo;
};

class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    // The names; each begins "LumavoceDesktop.".
    inline static const QString showLibrary = QStringLiteral("LumavoceDesktop.ShowLibrary");
    inline static const QString searchLibrary = QStringLiteral("LumavoceDesktop.SearchLibrary");
    inline static const QString showReadingChecks = QStringLiteral("LumavoceDesktop.ShowReadingChecks");
    inline static const QString findInBook = QStringLiteral("LumavoceDesktop.FindInBook");
    // Carries, at times, a Boolean "textSelection" in its user information.
    inline static const QString readerInteraction = QStringLiteral("LumavoceDesktop.ReaderInteraction");
    // Carries the window as sender.
    inline static const QString playbackKeyboardIntent = QStringLiteral("LumavoceDesktop.PlaybackKeyboardIntent");
    inline static const QString textSelectionKey = QStringLiteral("textSelection");

    using Callback = std::function<void(const DesktopNotification&)>;

    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Calls `callback` for every later post of `name`, until `observer` is destroyed or
    // unsubscribed.
    void subscribe(const QString& name, QObject* observer, Callback callback);
    // Ends every subscription of `observer`.
    void unsubscribe(QObject* observer);
    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

    qsizetype subscriptionCount() const { return qsizetype(m_subscriptions.size()); }

private:
    struct Subscription {
        quint64 id = 0;
        QString name;
        QPointer<QObject> observer;
        Callback callback;
    };

    void dropDestroyed(QObject* observer);
    bool isSubscribed(quint64 id) const;

    std::vector<Subscription> m_subscriptions;
    quint64 m_nextID = 1;
};

} // namespace lumavoce
