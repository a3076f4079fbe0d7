#include "services/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumavoce {
namespace {

TEST(DesktopNotificationsTest, DeliversAtOnceInSubscriptionOrderToObserversOfTheName)
{
    DesktopNotifications hub;
    QObject first;
    QObject second;
    QStringList calls;
    hub.subscribe(DesktopNotifications::findInBook, &second, [&](const DesktopNotification&) { calls << "second"; });
    hub.subscribe(DesktopNotifications::findInBook, &first, [&](const DesktopNotification&) { calls << "first"; });
    hub.subscribe(DesktopNotifications::showLibrary, &first, [&](const DesktopNotification&) { calls << "other"; });

    QObject sender;
    DesktopNotification seen;
    hub.subscribe(DesktopNotifications::readerInteraction, &first,
                  [&](const DesktopNotification& note) { seen = note; });

    hub.post(DesktopNotifications::findInBook);
    EXPECT_EQ(calls, (QStringList{"second", "first"}));

    hub.post(DesktopNotifications::readerInteraction, &sender, {{DesktopNotifications::textSelectionKey, true}});
    EXPECT_EQ(seen.name, DesktopNotifications::readerInteraction);
    EXPECT_EQ(seen.sender.data(), &sender);
    EXPECT_TRUE(seen.userInfo.value(DesktopNotifications::textSelectionKey).toBool());
}

TEST(DesktopNotificationsTest, ReachesNoDestroyedObserverEvenOneDestroyedDuringThePost)
{
    DesktopNotifications hub;
    auto early = std::make_unique<QObject>();
    auto late = std::make_unique<QObject>();
    int earlyCalls = 0;
    int lateCalls = 0;
    hub.subscribe(DesktopNotifications::showLibrary, early.get(), [&](const DesktopNotification&) {
        ++earlyCalls;
        late.reset(); // a screen closing in reaction
    });
    hub.subscribe(DesktopNotifications::showLibrary, late.get(), [&](const DesktopNotification&) { ++lateCalls; });

    hub.post(DesktopNotifications::showLibrary);
    EXPECT_EQ(earlyCalls, 1);
    EXPECT_EQ(lateCalls, 0);

    early.reset();
    hub.post(DesktopNotifications::showLibrary);
    EXPECT_EQ(earlyCalls, 1);
    EXPECT_EQ(hub.subscriptionCount(), 0);
}

TEST(DesktopNotificationsTest, UnsubscribeEndsEverySubscriptionOfTheObserver)
{
    DesktopNotifications hub;
    QObject observer;
    int calls = 0;
    hub.subscribe(DesktopNotifications::showLibrary, &observer, [&](const DesktopNotification&) { ++calls; });
    hub.subscribe(DesktopNotifications::searchLibrary, &observer, [&](const DesktopNotification&) { ++calls; });
    hub.unsubscribe(&observer);
    hub.post(DesktopNotifications::showLibrary);
    hub.post(DesktopNotifications::searchLibrary);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace lumavoce
