/*
 * Keeps one ordered list of name, observer and callback, and delivers a post by walking that list
 * synchronously. Subscribing appends an entry and ties it to the observer's destroyed signal;
 * unsubscribing and that signal both end in the same removal step. Entry ids come from a counter
 * that only goes up, so a post can copy out the matching callbacks first and then ask by id
 * whether each one still holds before calling it.
 */
#include "services/notifications/desktop_notifications.h"

#include <algorithm>

namespace lumavoce {

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent)
{
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::subscribe(const QString& name, QObject* observer, Callback callback)
{
    if (observer == nullptr || !callback)
        return;
    // Looked up before the new entry is added, which would otherwise match itself and leave the
    // destroyed signal unconnected. One connection serves all entries of an observer.
    const bool known = std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                                   [&](const Subscription& entry) { return entry.observer == observer; });
    m_subscriptions.push_back({m_nextID++, name, observer, std::move(callback)});
    if (!known)
        connect(observer, &QObject::destroyed, this, [this, observer] { dropDestroyed(observer); });
}

void DesktopNotifications::unsubscribe(QObject* observer)
{
    if (observer == nullptr)
        return;
    // A connection left behind would be doubled by a later subscribe, which finds no entry for the
    // observer and connects again.
    disconnect(observer, &QObject::destroyed, this, nullptr);
    dropDestroyed(observer);
}

void DesktopNotifications::dropDestroyed(QObject* observer)
{
    // The QPointer is already null while `destroyed` runs, so entries are matched by either.
    std::erase_if(m_subscriptions, [observer](const Subscription& entry) {
        return entry.observer.isNull() || entry.observer.data() == observer;
    });
}

bool DesktopNotifications::isSubscribed(quint64 id) const
{
    return std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                       [id](const Subscription& entry) { return entry.id == id && !entry.observer.isNull(); });
}

void DesktopNotifications::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    const DesktopNotification notification{name, sender, userInfo};
    // A callback may subscribe, unsubscribe or destroy observers: walk a snapshot and check each
    // entry is still live before calling it.
    std::vector<std::pair<quint64, Callback>> due;
    for (const Subscription& entry : m_subscriptions)
        if (entry.name == name && !entry.observer.isNull())
            due.emplace_back(entry.id, entry.callback);
    // Entries added by a callback are not in the snapshot, so they first hear the next post.
    for (const auto& [id, callback] : due)
        if (isSubscribed(id))
            callback(notification);
    Q_EMIT posted(name, userInfo);
}

void DesktopNotifications::postReaderInteraction(std::optional<bool> textSelection)
{
    QVariantMap userInfo;
    // A given false is inserted too, so it stays distinct from "not stated".
    if (textSelection)
        userInfo.insert(textSelectionKey, *textSelection);
    post(readerInteraction, nullptr, userInfo);
}

std::optional<bool> DesktopNotifications::textSelectionOf(const QVariantMap& userInfo)
{
    const auto found = userInfo.constFind(textSelectionKey);
    // The type is checked because toBool would also convert other types, such as the integer 1.
    if (found == userInfo.constEnd() || found->typeId() != QMetaType::Bool)
        return std::nullopt;
    return found->toBool();
}

} // namespace lumavoce
