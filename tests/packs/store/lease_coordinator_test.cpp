/*
 * Exercises how folder paths become comparable keys and how a coordinator grants, queues and hands
 * back leases on them. The scenario tests drive a harness whose requests run as coroutines: each
 * asks for a lease, logs its start once granted, parks on a named gate and logs its end after the
 * test opens that gate. Tests thus steer the order by opening gates and judge it from the shared
 * log and the stored outcomes. Resumptions are posted rather than run in place, so a test has to
 * wait after each step before it looks at the result. The last test drops the gates and checks the
 * same rules over many random requests.
 */
#include "support/bounded_wait.h"
#include "foundation/task.h"
#include "foundation/thread_context.h"
#include "packs/store/lease_root_key.h"
#include "packs/store/model_pack_folders.h"
#include "packs/store/model_pack_store_coordinator.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <coroutine>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Outcome = Result<int, CancellationError>;

// A door that operations wait behind until the test opens it.
class Gate {
public:
    // Resumption is posted to the opening thread's context, so open() returns before any waiter
    // continues and the caller has to let the event loop run. The gate stays open: a later wait()
    // finds m_open set and does not suspend.
    void open()
    {
        m_open = true;
        // The list is taken out before the loop, so a second open() finds it empty and cannot
        // resume the same handle twice.
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto handle : waiting)
            detail::postTo(detail::currentThreadContext(), [handle] { handle.resume(); });
    }
    auto wait()
    {
        // Holds a plain pointer, so the gate must outlive the suspended coroutine. LeaseRun keeps
        // a shared pointer to it in its gates map for that long.
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
            void await_resume() const noexcept { }
        };
        return Awaiter{this};
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// Logs "+name" when an operation starts and "-name" when it ends; keeps each request's outcome.
struct LeaseRun {
    // Members are destroyed in reverse order, so the task handles go before the outcomes, gates,
    // log and coordinator that their coroutines use.
    ModelPackStoreCoordinator coordinator;
    QStringList log;
    std::map<QString, std::shared_ptr<Gate>> gates;
    std::map<QString, std::optional<Outcome>> outcomes;
    std::vector<TaskHandle<int, CancellationError>> tasks;
    // Copies of a token share one cancelled state: cancelling the entry here reaches the copy that
    // the request's coroutine passed to withLease.
    std::map<QString, CancellationToken> tokens;

    // Starts a lease request whose operation waits behind its own gate.
    void request(const QString& name, QStringList folders, bool fails = false)
    {
        auto gate = std::make_shared<Gate>();
        gates[name] = gate;
        CancellationToken token;
        tokens[name] = token;
        // The token that the task itself receives is ignored. Requests are cancelled through the
        // tokens map, which keeps the cancellation inside withLease, where these tests want it.
        tasks.push_back(TaskHandle<int, CancellationError>::start([this, name, folders, gate, fails,
                                                                   token](CancellationToken) -> QCoro::Task<Outcome> {
            auto leased = coordinator.withLease(folders, token, [this, name, gate, fails]() -> QCoro::Task<Outcome> {
                log.append(QLatin1Char('+') + name);
                auto opened = gate->wait();
                co_await opened;
                log.append(QLatin1Char('-') + name);
                // The end is logged before the failure is returned, so a failing operation still
                // leaves a "+name", "-name" pair.
                if (fails)
                    co_return fail(CancellationError{});
                co_return 7;
            });
            Outcome outcome = co_await std::move(leased);
            outcomes[name].emplace(outcome);
            co_return outcome;
        }));
        // Lets the coordinator take in this request before the caller makes the next one, so
        // arrival order follows the order of the request() calls. The queueing tests rest on that.
        coordinator.waitUntilIdle();
    }

    bool started(const QString& name) const { return log.contains(QLatin1Char('+') + name); }
    // Looks for the key first because at() throws for a name without an entry. A key may also
    // exist with an empty optional, since operator[] creates one.
    bool finished(const QString& name) const { return outcomes.count(name) && outcomes.at(name).has_value(); }
    // Call this before checking that something did not happen. It drains the coordinator and then
    // turns the event loop for 20 ms, so that a wrongly granted request has had the chance to log
    // its start.
    void settle()
    {
        coordinator.waitUntilIdle();
        spinEventLoop(std::chrono::milliseconds(20));
    }
};

TEST(LeaseRootKey, CaseCompositionLinksAndDotsShareOneKey)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Packs/Café")));
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/Packs"), root.path() + QStringLiteral("/link")));
    const QString base = leaseRootKey(root.path() + QStringLiteral("/Packs/Café"));
    // The last ten characters lie within the Packs/Café part, so this compares case folding there
    // and leaves the temporary root out of it.
    EXPECT_EQ(leaseRootKey(root.path() + QStringLiteral("/PACKS/CAFÉ")).right(10), base.right(10));
    // Joins two rules: the link resolves to Packs, and a plain e followed by a combining acute
    // accent gives the same key as the single letter é.
    EXPECT_EQ(leaseRootKey(root.path() + QStringLiteral("/link/Cafe\u0301")), base);
    // The folder x does not exist, so "x/.." has to cancel out without being found on disk. The
    // trailing slash must vanish too.
    EXPECT_EQ(leaseRootKey(root.path() + QStringLiteral("/Packs/./x/../Café/")), base);
    // Folders that do not exist yet keep their written tail below the resolved part.
    EXPECT_EQ(leaseRootKey(root.path() + QStringLiteral("/link/Missing/Runtime")),
              leaseRootKey(root.path() + QStringLiteral("/Packs")) + QStringLiteral("/missing/runtime"));
}

TEST(LeaseRootKey, ConflictRule)
{
    struct Case {
        QString a, b;
        bool conflict;
    };
    // A prefix counts only when it ends at a folder boundary: "/r/a/x" continues "/r/a" with a
    // slash and conflicts, while "/x/ab" continues "/x/a" with a letter and does not. The root
    // needs its own row because it already ends in a slash.
    const Case cases[] = {
        {"/r/a", "/r/a", true},   {"/r/a", "/r/a/x", true}, {"/r/a/x", "/r/a", true},
        {"/x/ab", "/x/a", false}, {"/r/a", "/r/b", false},  {"/", "/r", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaseKeysConflict(c.a, c.b), c.conflict) << c.a.toStdString() << " " << c.b.toStdString();
    // An empty list conflicts with nothing, while in the next check one matching pair is enough:
    // "/q" is unrelated, but "/r/a/x" lies inside "/r/a".
    EXPECT_FALSE(leaseKeyListsConflict({}, {"/r/a"}));
    EXPECT_TRUE(leaseKeyListsConflict({"/q", "/r/a/x"}, {"/r/a"}));
}

TEST(ModelPackFolders, LayoutFollowsTheIdentifierBytes)
{
    ModelPackManifest manifest;
    manifest.id = QStringLiteral("abc");
    const auto folders = ModelPackFolders::forManifest(manifest, QStringLiteral("/data/LanguagePacks/"));
    // The key is written out in full because it names the folder on disk: a different derivation
    // would look for installed packs in another place.
    EXPECT_EQ(folders.packKey, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(folders.runtimeFolder,
              QStringLiteral("/data/LanguagePacks/") + folders.packKey + QStringLiteral("/Runtime"));
    EXPECT_EQ(folders.receiptFolder,
              QStringLiteral("/data/LanguagePacks/") + folders.packKey + QStringLiteral("/Receipts"));
    // The trailing slash of the input is dropped here, and it is not doubled in the folder paths
    // above.
    EXPECT_EQ(folders.storageBoundary, QStringLiteral("/data/LanguagePacks"));
    EXPECT_EQ(folders.leaseFolders(), (QStringList{folders.runtimeFolder, folders.receiptFolder}));
    // Pack keys keep case apart, unlike lease keys, which fold it.
    EXPECT_NE(modelPackKey(QStringLiteral("ABC")), folders.packKey);
}

TEST(ModelPackStoreCoordinator, GrantsByConflictAndArrival)
{
    QTemporaryDir temporary;
    const QString r = temporary.path();
    ASSERT_TRUE(QDir(r).mkpath(QStringLiteral("a/sub")));
    ASSERT_TRUE(QDir(r).mkpath(QStringLiteral("b")));
    ASSERT_TRUE(QFile::link(r + QStringLiteral("/a"), r + QStringLiteral("/alias")));

    struct Case {
        const char* name;
        QStringList first;  // held by A
        QStringList second; // requested by B while A holds
        bool waits;
    };
    // The rows "inside" and "sibling prefix" name folders that do not exist, so keys must work
    // without them. In "link", alias/sub resolves to a/sub, which lies inside a. An empty request
    // conflicts with nobody and starts at once.
    const Case cases[] = {
        {"same pack", {r + "/a", r + "/b"}, {r + "/a", r + "/b"}, true},
        {"two packs", {r + "/a"}, {r + "/b"}, false},
        {"inside", {r + "/a"}, {r + "/a/x"}, true},
        {"sibling prefix", {r + "/x/a"}, {r + "/x/ab"}, false},
        {"case", {r + "/a"}, {r + "/A"}, true},
        {"link", {r + "/a"}, {r + "/alias/sub"}, true},
        {"empty", {r + "/a"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseRun run;
        run.request("A", c.first);
        // B must meet a lease that is already held, otherwise the row would not test waiting at
        // all.
        ASSERT_TRUE(waitUntil([&] { return run.started("A"); }));
        run.request("B", c.second);
        run.settle();
        EXPECT_EQ(run.started("B"), !c.waits);
        run.gates["A"]->open();
        // If B did not have to wait, it has started already and this returns at once. Otherwise
        // opening A's gate is what lets it in.
        ASSERT_TRUE(waitUntil([&] { return run.started("B"); }));
        run.gates["B"]->open();
        ASSERT_TRUE(waitUntil([&] { return run.finished("A") && run.finished("B"); }));
        // Without a conflict the two operations overlap, so a strict sequence is checked just for
        // the rows that wait.
        if (c.waits) {
            EXPECT_EQ(run.log, (QStringList{"+A", "-A", "+B", "-B"}));
        }
        EXPECT_EQ(*run.outcomes["B"], Outcome(7));
    }
}

TEST(ModelPackStoreCoordinator, LaterConflictingRequestStaysBehindAnEarlierWaiter)
{
    QTemporaryDir temporary;
    const QString r = temporary.path();
    LeaseRun run;
    run.request("A", {r + "/a"});
    ASSERT_TRUE(waitUntil([&] { return run.started("A"); }));
    run.request("B", {r + "/a"});
    // C lies inside the folder that both A and B ask for, so it has to wait for each of them in
    // turn. D conflicts with nobody and may pass the queue.
    run.request("C", {r + "/a/sub"});
    run.request("D", {r + "/b"});
    ASSERT_TRUE(waitUntil([&] { return run.started("D"); }));
    run.gates["A"]->open();
    ASSERT_TRUE(waitUntil([&] { return run.started("B"); }));
    run.settle();
    // A's release must wake B alone. Had both waiters been let in, C would be in the log by now.
    EXPECT_FALSE(run.started("C"));
    run.gates["B"]->open();
    ASSERT_TRUE(waitUntil([&] { return run.started("C"); }));
    run.gates["C"]->open();
    run.gates["D"]->open();
    ASSERT_TRUE(waitUntil([&] { return run.finished("C") && run.finished("D"); }));
    EXPECT_LT(run.log.indexOf("-B"), run.log.indexOf("+C"));
}

TEST(ModelPackStoreCoordinator, CancellationAndFailureReleaseTheLease)
{
    QTemporaryDir temporary;
    const QString a = temporary.path() + "/a";

    {
        SCOPED_TRACE("queued request cancelled");
        LeaseRun run;
        run.request("A", {a});
        ASSERT_TRUE(waitUntil([&] { return run.started("A"); }));
        run.request("B", {a});
        run.request("C", {a});
        run.tokens["B"].cancel();
        // B ends while A still holds the lease, so a cancelled waiter does not have to wait for
        // its turn.
        ASSERT_TRUE(waitUntil([&] { return run.finished("B"); }));
        EXPECT_EQ(*run.outcomes["B"], Outcome(fail(CancellationError{})));
        run.gates["A"]->open();
        // C stood behind B in the queue. Its start shows that the cancelled entry no longer blocks
        // the folder.
        ASSERT_TRUE(waitUntil([&] { return run.started("C"); }));
        EXPECT_FALSE(run.started("B"));
        run.gates["C"]->open();
        ASSERT_TRUE(waitUntil([&] { return run.finished("C"); }));
    }
    {
        SCOPED_TRACE("cancelled between grant and start");
        LeaseRun run;
        // Acquired directly rather than through withLease, so that the test chooses the moment of
        // release.
        auto held = run.coordinator.acquire({a}, CancellationToken());
        auto lease = waitBounded(std::move(held));
        ASSERT_TRUE(lease && lease->hasValue());
        run.request("B", {a});
        run.coordinator.release(lease->value());
        run.coordinator.waitUntilIdle(); // granted; the caller has not resumed yet
        // The cancellation lands when B owns the lease but its operation has not begun. The
        // operation must not run, and the lease has to be given back all the same.
        run.tokens["B"].cancel();
        ASSERT_TRUE(waitUntil([&] { return run.finished("B"); }));
        EXPECT_EQ(*run.outcomes["B"], Outcome(fail(CancellationError{})));
        EXPECT_FALSE(run.started("B"));
        // Asks for the same folder, so it can start only if B's unused grant was released.
        run.request("C", {a});
        ASSERT_TRUE(waitUntil([&] { return run.started("C"); }));
        run.gates["C"]->open();
        ASSERT_TRUE(waitUntil([&] { return run.finished("C"); }));
    }
    {
        SCOPED_TRACE("operation fails");
        LeaseRun run;
        run.request("A", {a}, true);
        run.request("B", {a});
        ASSERT_TRUE(waitUntil([&] { return run.started("A"); }));
        run.gates["A"]->open();
        ASSERT_TRUE(waitUntil([&] { return run.started("B"); }));
        EXPECT_EQ(*run.outcomes["A"], Outcome(fail(CancellationError{})));
        run.gates["B"]->open();
        ASSERT_TRUE(waitUntil([&] { return run.finished("B"); }));
    }
    {
        SCOPED_TRACE("already cancelled");
        LeaseRun run;
        CancellationToken cancelled;
        cancelled.cancel();
        // Nobody else holds the folder, so the refusal can come from the token alone.
        auto acquiring = run.coordinator.acquire({a}, cancelled);
        auto outcome = waitBounded(std::move(acquiring));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->hasValue());
    }
}

// Many nested and sibling requests with random cancels: conflicting leases never overlap,
// conflicting requests that run do so in arrival order, and every request completes once.
TEST(ModelPackStoreCoordinator, RandomisedRequestsKeepTheRules)
{
    QTemporaryDir temporary;
    // A small tree with many conflicts: "/p" contains three of the others, while "/pa" merely
    // shares its first letters.
    const QStringList folders = {"/p", "/p/a", "/p/a/x", "/p/b", "/q", "/q/a", "/pa"};
    // The fixed seed repeats the choice of folders and cancels from run to run. The timing still
    // varies.
    QRandomGenerator random(20261216);
    ModelPackStoreCoordinator coordinator;

    struct Request {
        QStringList keys;
        CancellationToken token;
        int completions = 0;
        // Stays at -1 when the operation never ran, as for a request cancelled in the queue.
        int startOrder = -1;
    };
    const int count = 300;
    // Sized once and not grown afterwards, so references to its elements stay valid while
    // coroutines run.
    std::vector<Request> requests(count);
    std::set<int> active;
    int started = 0;
    bool overlap = false;
    struct Shared {
        ModelPackStoreCoordinator& coordinator;
        std::vector<Request>& requests;
        std::set<int>& active;
        int& started;
        bool& overlap;
    } shared{coordinator, requests, active, started, overlap};
    // Captureless coroutines: what they use travels in their parameters, which live in the frame.
    auto operation = [](Shared* s, int i) -> QCoro::Task<Outcome> {
        Request& me = s->requests[i];
        me.startOrder = s->started++;
        // Compares with the operations running now, before adding itself, since it would otherwise
        // conflict with its own keys.
        for (int other : s->active) {
            if (leaseKeyListsConflict(me.keys, s->requests[other].keys))
                s->overlap = true;
        }
        s->active.insert(i);
        // Suspends for 0 or 1 ms while still listed as active, which gives a wrongly granted
        // request the chance to start and be caught.
        auto pause = sleepFor(std::chrono::milliseconds(i % 2), CancellationToken());
        co_await std::move(pause);
        s->active.erase(i);
        co_return i;
    };
    auto body = [](Shared* s, int i, decltype(operation) op) -> QCoro::Task<void> {
        auto leased =
            s->coordinator.withLease(s->requests[i].keys, s->requests[i].token, [s, i, op] { return op(s, i); });
        Outcome outcome = co_await std::move(leased);
        Q_UNUSED(outcome);
        ++s->requests[i].completions;
    };
    std::vector<QCoro::Task<void>> running;
    for (int i = 0; i < count; ++i) {
        Request& request = requests[i];
        // One or two folders, drawn independently. The same folder can come up twice, so a request
        // must not block itself.
        const int width = 1 + random.bounded(2);
        for (int k = 0; k < width; ++k)
            request.keys.append(temporary.path() + folders.at(random.bounded(folders.size())));
        running.push_back(body(&shared, i, operation));
        // About one request in five is cancelled after 0 to 2 ms, which may hit it while queued,
        // while running or after its end.
        if (random.bounded(5) == 0) {
            CancellationToken token = request.token;
            QTimer::singleShot(random.bounded(3), [token] { token.cancel(); });
        }
        // Turning the loop now and then lets some requests finish while others are still arriving.
        if (random.bounded(10) == 0)
            spinEventLoop(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Request& r : requests) {
                if (r.completions == 0)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(overlap);
    for (int i = 0; i < count; ++i) {
        // The wait above ends at one completion or more; this catches a request that completed
        // twice.
        EXPECT_EQ(requests[i].completions, 1);
        for (int j = i + 1; j < count; ++j) {
            const QStringList a = [&] {
                QStringList k;
                for (auto& f : requests[i].keys)
                    k.append(leaseRootKey(f));
                return k;
            }();
            const QStringList b = [&] {
                QStringList k;
                for (auto& f : requests[j].keys)
                    k.append(leaseRootKey(f));
                return k;
            }();
            // Requests that never started have no place in the order and are skipped. For the rest
            // the index is the arrival order, so the earlier of two conflicting requests must have
            // the lower start number.
            if (requests[i].startOrder >= 0 && requests[j].startOrder >= 0 && leaseKeyListsConflict(a, b)) {
                EXPECT_LT(requests[i].startOrder, requests[j].startOrder) << i << " " << j;
            }
        }
    }
}

} // namespace
