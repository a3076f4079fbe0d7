#include "views/toolkit/keyed_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace lumavoce {
namespace {

using Lines = KeyedTask<QString, QString, CancellationError>;

// Drains the event loop until `done` holds or a bounded number of turns passed.
void settle(const std::function<bool()>& done = [] { return false; })
{
    for (int turn = 0; turn < 50 && !done(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A body that yields `turns` event-loop turns, then answers "<key>!" (or fails when cancelled).
Lines::Body yieldingBody(int turns)
{
    return [turns](const QString& key, CancellationToken token) -> QCoro::Task<Result<QString, CancellationError>> {
        for (int turn = 0; turn < turns; ++turn)
            co_await yieldOnce();
        if (token.isCancelled())
            co_return fail(CancellationError{});
        co_return key + u'!';
    };
}

TEST(KeyedTask, AKeyChangeMidRunDropsTheOldResultAndAppliesTheNewOne)
{
    QStringList applied;
    Lines task(yieldingBody(3), [&](const auto& result) { applied << (result ? *result : QStringLiteral("error")); });
    EXPECT_TRUE(task.setKey(QStringLiteral("a")));
    QCoreApplication::processEvents(); // "a" is halfway
    EXPECT_TRUE(task.setKey(QStringLiteral("b")));
    settle([&] { return !applied.isEmpty(); });
    settle();
    EXPECT_EQ(applied, QStringList{QStringLiteral("b!")});
}

TEST(KeyedTask, AnEqualKeyDoesNotRestartButRestartDoes)
{
    QStringList applied;
    Lines task(yieldingBody(1), [&](const auto& result) { applied << *result; });
    task.setKey(QStringLiteral("a"));
    EXPECT_FALSE(task.setKey(QStringLiteral("a")));
    EXPECT_EQ(task.runs(), 1U);
    settle([&] { return !applied.isEmpty(); });
    EXPECT_FALSE(task.setKey(QStringLiteral("a"))); // finished runs keep their key too
    task.restart(QStringLiteral("a"));
    settle([&] { return applied.size() == 2; });
    EXPECT_EQ(task.runs(), 2U);
    EXPECT_EQ(applied, (QStringList{QStringLiteral("a!"), QStringLiteral("a!")}));
}

TEST(KeyedTask, ACancelledRunNeverReachesTheView)
{
    int applied = 0;
    {
        Lines task(yieldingBody(2), [&](const auto&) { ++applied; });
        task.setKey(QStringLiteral("a"));
        task.cancel();
        EXPECT_FALSE(task.key());
        settle();
        // A body that reports cancellation on its own is not shown either.
        Lines selfCancelling(
            [](const QString&, CancellationToken) -> QCoro::Task<Result<QString, CancellationError>> {
                co_return fail(CancellationError{});
            },
            [&](const auto&) { ++applied; });
        selfCancelling.setKey(QStringLiteral("x"));
        settle();
        // Destroying the owner mid-run drops the run as well.
        task.setKey(QStringLiteral("b"));
    }
    settle();
    EXPECT_EQ(applied, 0);
}

TEST(KeyedTask, FailuresOtherThanCancellationAreApplied)
{
    struct Failure {
        bool cancelled = false;
        explicit Failure(bool value = false)
            : cancelled(value)
        {
        }
        Failure(CancellationError)
            : cancelled(true)
        {
        }
        bool operator==(const Failure&) const = default;
    };
    std::optional<bool> sawFailure;
    KeyedTask<int, int, Failure> task(
        [](const int&, CancellationToken) -> QCoro::Task<Result<int, Failure>> { co_return fail(Failure(false)); },
        [&](const Result<int, Failure>& result) { sawFailure = !result.hasValue(); });
    task.setKey(1);
    settle([&] { return sawFailure.has_value(); });
    EXPECT_EQ(sawFailure, true);
}

TEST(EventLoopYield, ResumesAfterWorkPostedBeforeIt)
{
    QStringList order;
    auto body = [&]() -> QCoro::Task<void> {
        QTimer::singleShot(0, [&] { order << QStringLiteral("timer"); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { order << QStringLiteral("posted"); }, Qt::QueuedConnection);
        co_await yieldOnce();
        order << QStringLiteral("resumed");
    };
    [[maybe_unused]] auto running = body();
    EXPECT_TRUE(order.isEmpty());
    settle([&] { return order.contains(QStringLiteral("resumed")); });
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.indexOf(QStringLiteral("posted")) + 1, order.indexOf(QStringLiteral("resumed")));
}

} // namespace
} // namespace lumavoce
