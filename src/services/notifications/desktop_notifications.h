#pragma once

// The application's in-app notification centre. Menu commands, the application and the screens
// post named notifications; screens observe them for as long as they exist. One centre is owned
// by the application and handed to the screens (there is no global one).
//
// Names are the fixed strings below. "LumavoceDesktop.ReaderInteraction" carries no user
// information or the single Boolean entry "textSelection"; "LumavoceDesktop.PlaybackKeyboardIntent"
// carries the window as sender; every other one carries nothing.
//
// Delivery is synchronous: `post` calls every observer subscribed to the name, in the order they
// subscribed, then emits `posted`, before it returns. An observer's subscriptions end when the
// observer object is destroyed, so no call ever reaches a destroyed observer, even one destroyed by
// an earlier callback of the same post; a connection to `posted` ends with its context object.
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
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
    inline static const QString readerInteraction = QStringLiteral("LumavoceDesktop.ReaderInteraction");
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
    void post(const QString& name, const QVariantMap& userInfo) { post(name, nullptr, userInfo); }
    // "LumavoceDesktop.ReaderInteraction", with "textSelection" when `textSelection` is given.
    void postReaderInteraction(std::optional<bool> textSelection = std::nullopt);

    // The "textSelection" entry of a reader interaction: none when absent or not a Boolean.
    static std::optional<bool> textSelectionOf(const QVariantMap& userInfo);

    qsizetype subscriptionCount() const { return qsizetype(m_subscriptions.size()); }

Q_SIGNALS:
    // Every post, after the subscribed observers of its name.
    void posted(const QString& name, const QVariantMap& userInfo);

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
