/*
 * Tests how the pack manager turns store results into state, progress and answers to its callers.
 * Most tests use Scripted, whose store records calls and leaves them pending, so a test can choose
 * the order of answers, late reports and cancellations. A call is started with launch, answered
 * through the store's recorded call, and its outcome awaited on the event loop. The recurring rule
 * is that a superseded operation must not alter what a newer one has set. The last test replaces
 * the script with a manager working on real files.
 */
#include "support/bounded_wait.h"
#include "packs/manager/model_pack_manager.h"
#include "pack_fixture.h"
#include "scripted_store.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Done = Status<ModelPackStoreError>;
using P = ModelPackProgressPhase;

// Runs a manager call in the background; its outcome appears once it ends.
template<class R>
std::shared_ptr<std::optional<R>> launch(QCoro::Task<R> task)
{
    // The outcome is shared between the coroutine and the test, so it stays valid whichever of
    // them ends first.
    auto outcome = std::make_shared<std::optional<R>>();
    // The lambda captures nothing and takes its data as parameters. Parameters are kept in the
    // coroutine's frame, while captures would be lost with the lambda object when this function
    // returns.
    auto runner = [](QCoro::Task<R> inner, std::shared_ptr<std::optional<R>> out) -> QCoro::Task<void> {
        R value = co_await std::move(inner);
        out->emplace(std::move(value));
    };
    // The task runs at once up to its first wait, so the store has already recorded the call when
    // launch returns. Dropping the task object does not stop the coroutine.
    [[maybe_unused]] auto detached = runner(std::move(task), outcome);
    return outcome;
}

// The counterpart of launch for a refresh, which has no result; the flag turns true when the
// refresh has ended.
std::shared_ptr<bool> launchRefresh(ModelPackManager& manager)
{
    auto done = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<void> inner, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        *flag = true;
    };
    [[maybe_unused]] auto detached = runner(manager.refreshStatus(), done);
    return done;
}

// The assets are named a0, a1 and so on. The default sizes add up to 300, which is the total that
// the progress checks expect.
ModelPackManifest manifestWith(ModelPackRightsStatus rights, QList<qint64> sizes = {100, 200})
{
    ModelPackManifest manifest;
    manifest.id = QStringLiteral("voice.test");
    manifest.displayName = QStringLiteral("Test");
    manifest.version = QStringLiteral("2.0");
    manifest.sourceRevision = QStringLiteral("r1");
    manifest.rightsStatus = rights;
    for (int i = 0; i < sizes.size(); ++i)
        manifest.assets.append(ModelPackAsset{QStringLiteral("a%1").arg(i), sizes[i], QString(64, u'0'), std::nullopt});
    return manifest;
}

// Built from the same manifest, so it is the answer a store would give for a matching install.
ModelPackReceipt receiptOf(const ModelPackManifest& manifest)
{
    return ModelPackReceipt::forManifest(manifest, QDateTime::currentDateTimeUtc());
}

// The store is declared first because the manager receives it on construction. The runtime path is
// plain text here, since the scripted store does the answering.
struct Scripted {
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    std::unique_ptr<ModelPackManager> manager;
    explicit Scripted(ModelPackManifest manifest)
        : manager(std::make_unique<ModelPackManager>(std::move(manifest), QStringLiteral("/packs/k/Runtime"), store))
    {
    }
    // Ends calls that are still waiting while the manager is alive, because the destructor body
    // runs before the members are destroyed. Coroutines left suspended would otherwise outlast the
    // manager they belong to.
    ~Scripted()
    {
        // Answering may start a refresh, which asks again: answer until nothing waits.
        store->honoursCancellation = true;
        // Five rounds are a fixed bound, so a chain of follow-up calls cannot hang the test. The
        // short spin between them lets resumed coroutines run and ask again.
        for (int round = 0; round < 5; ++round) {
            store->answerAll();
            spinEventLoop(std::chrono::milliseconds(5));
        }
    }
};

TEST(ModelPackManager, RightsDecideTheStartAndWhatMayRun)
{
    for (auto rights : {ModelPackRightsStatus::underReview, ModelPackRightsStatus::rejected}) {
        Scripted s(manifestWith(rights));
        ModelPackManager& m = *s.manager;
        // The state carries the error's own text, so the reason shown to the user and the error
        // given to callers agree.
        const auto blocked = ModelPackState::blocked(ModelPackError::rightsNotApproved().message());
        EXPECT_EQ(m.state(), blocked);
        EXPECT_EQ(m.progress(), ModelPackProgress{});
        EXPECT_FALSE(m.isInstalled());
        auto install = waitBounded(m.installFromLocalDirectory("/resources/Optional-x"));
        EXPECT_EQ(install->error(), ModelPackStoreError(ModelPackError::rightsNotApproved()));
        EXPECT_EQ(m.state(), blocked);
        // The refusal comes before the store is asked, so a pack without approval leaves no files
        // behind.
        EXPECT_TRUE(s.store->installCalls.empty());
        auto verify = waitBounded(m.verifiedInstallationRoot());
        EXPECT_EQ(verify->error(), ModelPackStoreError(ModelPackError::rightsNotApproved()));
        // Removal stays open to a blocked pack, so files from an earlier approval can still be
        // deleted. Afterwards the state is blocked again, not notInstalled.
        auto removal = launch(m.remove());
        ASSERT_EQ(s.store->removeCalls.size(), 1u);
        s.store->removeCalls[0]->answer(Done(success()));
        ASSERT_TRUE(waitUntil([&] { return removal->has_value(); }));
        // The first star reaches the optional and the second the result inside it, which is true
        // on success.
        EXPECT_TRUE(**removal);
        EXPECT_EQ(m.state(), blocked);
        EXPECT_EQ(m.progress(), ModelPackProgress{});
    }
    // An evaluation pack may run, so it starts as notInstalled like a pack that simply is not
    // there yet.
    Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
    EXPECT_EQ(s.manager->state(), ModelPackState::notInstalled());
    EXPECT_FALSE(s.manager->isInstalled());
}

TEST(ModelPackManager, RecordsOfAnInstall)
{
    {
        // The sizes are chosen so that adding 5 would overflow a signed 64-bit total. The expected
        // total stays at the largest value instead of wrapping to a negative one.
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly, {std::numeric_limits<qint64>::max(), 5}));
        auto install = launch(s.manager->installFromLocalDirectory("/r"));
        EXPECT_EQ(s.manager->progress(), (ModelPackProgress{P::validating, 0, std::numeric_limits<qint64>::max(), {}}));
    }
    Scripted s(manifestWith(ModelPackRightsStatus::approvedForDistribution, {100, 200}));
    ModelPackManager& m = *s.manager;
    std::vector<ModelPackProgress> seen;
    QObject context;
    // Subscribes before the install starts, so the list records the whole sequence from the
    // beginning.
    m.subscribeProgress(&context, [&](const ModelPackProgress& p) { seen.push_back(p); });
    auto install = launch(m.installFromLocalDirectory("/r"));
    // These checks need no event loop: the manager sets its state, busy flag and last source
    // before it first waits for the store.
    EXPECT_EQ(m.state(), ModelPackState::installing());
    EXPECT_TRUE(m.isBusy());
    EXPECT_EQ(m.lastSource(),
              (ModelPackManager::InstallSource{ModelPackManager::InstallSource::Kind::localDirectory, "/r"}));
    ASSERT_EQ(s.store->installCalls.size(), 1u);
    // Plays the store's part: one report halfway, then the receipt that completes the install.
    s.store->installCalls[0]->progress(ModelPackProgress{P::installing, 100, 300, QStringLiteral("a0")});
    s.store->installCalls[0]->answer(receiptOf(m.manifest()));
    ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
    EXPECT_TRUE(**install);
    EXPECT_EQ(m.state(), ModelPackState::installed("2.0"));
    EXPECT_TRUE(m.isInstalled());
    // The sequence starts with the empty progress. The manager then announces 0 of 300, from 100 +
    // 200, passes the store's own report on unchanged, and closes with 300 of 300.
    const std::vector<ModelPackProgress> expected = {
        {}, {P::validating, 0, 300, {}}, {P::installing, 100, 300, QStringLiteral("a0")}, {P::complete, 300, 300, {}}};
    EXPECT_EQ(seen, expected);

    // A late report of the finished install is dropped.
    s.store->installCalls[0]->progress(ModelPackProgress{P::installing, 200, 300, QStringLiteral("a1")});
    EXPECT_EQ(m.progress(), (ModelPackProgress{P::complete, 300, 300, {}}));

    // A verification that fails after `installed` shows the failure's message.
    auto verify = launch(m.verifiedInstallationRoot());
    // The install had succeeded, so this shows that a later failed verification overrides it and
    // that isInstalled follows the state.
    s.store->verifyCalls[0]->answer(Done(fail(ModelPackError::checksumMismatch("a1"))));
    ASSERT_TRUE(waitUntil([&] { return verify->has_value(); }));
    EXPECT_EQ(m.state(), ModelPackState::failed("A model asset failed integrity verification: a1"));
    EXPECT_FALSE(m.isInstalled());
}

// Both blocks share one manager and store, so the recorded calls keep counting: the third status
// call, at index 2, belongs to the second block.
TEST(ModelPackManager, RefreshGenerations)
{
    Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
    ModelPackManager& m = *s.manager;
    {
        SCOPED_TRACE("two refreshes answered in reverse order: the second applies");
        auto first = launchRefresh(m);
        auto second = launchRefresh(m);
        ASSERT_EQ(s.store->statusCalls.size(), 2u);
        // The newer refresh is answered first. When the older one then reports notInstalled, it
        // must not undo the newer answer, although its caller is still released.
        s.store->statusCalls[1]->answer(ModelPackState::installed("2.0"));
        ASSERT_TRUE(waitUntil([&] { return *second; }));
        s.store->statusCalls[0]->answer(ModelPackState::notInstalled());
        ASSERT_TRUE(waitUntil([&] { return *first; }));
        EXPECT_EQ(m.state(), ModelPackState::installed("2.0"));
        // A refresh that finds the pack installed also fills the progress to the full 300, as a
        // finished install would.
        EXPECT_EQ(m.progress(), (ModelPackProgress{P::complete, 300, 300, {}}));
    }
    {
        SCOPED_TRACE("a refresh begun before an install is dropped; one during it returns at once");
        auto early = launchRefresh(m);
        auto install = launch(m.installFromLocalDirectory("/r"));
        // With an install running there is nothing useful to ask, so this refresh ends at once and
        // the count of status calls stays at 3.
        auto during = launchRefresh(m);
        EXPECT_TRUE(*during);
        EXPECT_EQ(s.store->statusCalls.size(), 3u);
        // Answers the refresh from before the install. Were it applied, the state would fall back
        // to notInstalled while the install was still running.
        s.store->statusCalls[2]->answer(ModelPackState::notInstalled());
        ASSERT_TRUE(waitUntil([&] { return *early; }));
        EXPECT_EQ(m.state(), ModelPackState::installing());
        s.store->installCalls[0]->answer(receiptOf(m.manifest()));
        ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
        EXPECT_EQ(m.state(), ModelPackState::installed("2.0"));
    }
}

TEST(ModelPackManager, Cancellation)
{
    {
        SCOPED_TRACE("cancelActiveOperation during an install");
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
        ModelPackManager& m = *s.manager;
        auto install = launch(m.installFromLocalDirectory("/r"));
        // The busy flag drops at once, but the state stays installing. What is really on disk is
        // unknown until a refresh has asked the store.
        m.cancelActiveOperation();
        EXPECT_FALSE(m.isBusy());
        EXPECT_FALSE(m.isInstalled());
        EXPECT_EQ(m.state(), ModelPackState::installing());
        // The test gives no answer here; the scripted store ends the call by itself when it is
        // cancelled.
        ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
        EXPECT_TRUE((*install)->error().isCancellation());
        // The refresh is scheduled and not run inside the cancel call, so it appears only after
        // the event loop has turned.
        ASSERT_TRUE(waitUntil([&] { return s.store->statusCalls.size() == 1; }));
        EXPECT_EQ(m.state(), ModelPackState::installing());
        s.store->statusCalls[0]->answer(ModelPackState::notInstalled());
        ASSERT_TRUE(waitUntil([&] { return m.state() == ModelPackState::notInstalled(); }));
    }
    {
        SCOPED_TRACE("nothing running: nothing scheduled");
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
        s.manager->cancelActiveOperation();
        // Proving that nothing happens takes time: a refresh scheduled by mistake would show up
        // while the loop spins.
        spinEventLoop(std::chrono::milliseconds(20));
        EXPECT_TRUE(s.store->statusCalls.empty());
    }
    {
        SCOPED_TRACE("the store finishes just after the cancel: the refresh decides");
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
        // Makes the store ignore the cancel and go on to deliver a valid receipt. The caller still
        // gets a cancellation, and the late success does not set the state, which comes from the
        // refresh alone.
        s.store->honoursCancellation = false;
        ModelPackManager& m = *s.manager;
        auto install = launch(m.installFromLocalDirectory("/r"));
        m.cancelActiveOperation();
        s.store->installCalls[0]->answer(receiptOf(m.manifest()));
        ASSERT_TRUE(waitUntil([&] { return install->has_value() && s.store->statusCalls.size() == 1; }));
        EXPECT_TRUE((*install)->error().isCancellation());
        s.store->statusCalls[0]->answer(ModelPackState::failed("disk"));
        ASSERT_TRUE(waitUntil([&] { return m.state() == ModelPackState::failed("disk"); }));
    }
    {
        SCOPED_TRACE("the caller's task is cancelled: the refresh is awaited before the failure");
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
        ModelPackManager& m = *s.manager;
        CancellationToken caller;
        // Here the caller's own token is cancelled, not the manager's operation. The call then
        // waits for the refresh, so the state is already settled when the caller sees the failure.
        auto install = launch(m.installFromLocalDirectory("/r", caller));
        caller.cancel();
        ASSERT_TRUE(waitUntil([&] { return s.store->statusCalls.size() == 1; }));
        // Gives the install time to end too early, which the next check would catch. It may finish
        // only after the status call has been answered.
        spinEventLoop(std::chrono::milliseconds(10));
        EXPECT_FALSE(install->has_value());
        s.store->statusCalls[0]->answer(ModelPackState::installed("2.0"));
        ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
        EXPECT_TRUE((*install)->error().isCancellation());
        // The caller was cancelled, yet the store found the pack in place, and the state follows
        // the store.
        EXPECT_EQ(m.state(), ModelPackState::installed("2.0"));
        EXPECT_TRUE(m.isInstalled());
    }
    {
        SCOPED_TRACE("a removal during an install: the install's caller fails, the removal decides");
        Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
        ModelPackManager& m = *s.manager;
        auto install = launch(m.installFromLocalDirectory("/r"));
        // Starting the removal supersedes the install, whose caller is released with a
        // cancellation. The progress already shows the removal while the state still says
        // installing, and it changes only with the removal's answer.
        auto removal = launch(m.remove());
        ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
        EXPECT_TRUE((*install)->error().isCancellation());
        EXPECT_EQ(m.state(), ModelPackState::installing());
        s.store->installCalls[0]->progress(ModelPackProgress{P::installing, 50, 300, QStringLiteral("a0")});
        EXPECT_EQ(m.progress(), (ModelPackProgress{P::removing, 0, 300, {}})); // superseded report dropped
        s.store->removeCalls[0]->answer(Done(success()));
        ASSERT_TRUE(waitUntil([&] { return removal->has_value(); }));
        EXPECT_EQ(m.state(), ModelPackState::notInstalled());
        // No refresh is needed after this cancellation, because the removal's own result settles
        // the state.
        EXPECT_TRUE(s.store->statusCalls.empty());
    }
}

// Listeners are told about assignments and not about differences, so a view that counts on a
// notice after a refresh gets one even when nothing has changed.
TEST(ModelPackManager, EveryAssignmentNotifies)
{
    Scripted s(manifestWith(ModelPackRightsStatus::evaluationOnly));
    ModelPackManager& m = *s.manager;
    int notices = 0;
    QObject::connect(&m, &ModelPackManager::willChange, [&] { ++notices; });
    auto refresh = launchRefresh(m);
    s.store->statusCalls[0]->answer(ModelPackState::notInstalled()); // equal to the current state
    ASSERT_TRUE(waitUntil([&] { return *refresh; }));
    EXPECT_EQ(notices, 2); // state and progress, both unchanged
}

TEST(ModelPackManager, ReleasedWhileARefreshIsScheduled)
{
    // The store is held here as well, so it can still be inspected after the manager is gone.
    // Scripted is not used because its destructor needs a living manager.
    auto store = std::make_shared<ScriptedStore>();
    auto manager = std::make_unique<ModelPackManager>(manifestWith(ModelPackRightsStatus::evaluationOnly),
                                                      QStringLiteral("/p/Runtime"), store);
    auto install = launch(manager->installFromLocalDirectory("/r"));
    manager->cancelActiveOperation();
    // Destroys the manager before the event loop has turned, so the scheduled refresh finds it
    // gone and must not reach the store.
    manager.reset();
    spinEventLoop(std::chrono::milliseconds(30));
    EXPECT_TRUE(store->statusCalls.empty());
    // The caller still gets an outcome although the manager no longer exists; a coroutine that
    // simply vanished would leave it waiting.
    ASSERT_TRUE(waitUntil([&] { return install->has_value(); }));
    store->answerAll();
    spinEventLoop(std::chrono::milliseconds(5));
}

TEST(ModelPackManager, InstallsVerifiesAndRemovesARealPack)
{
    PackFixture pack;
    // The source repeats the folder layout of the pack's contents, as the manifest's relative
    // paths require.
    const QString source = pack.temporary.path() + "/Optional-test";
    for (const auto& [path, bytes] : pack.contents)
        writeBytes(source + "/" + path, bytes);
    auto manager = makeModelPackManager(pack.manifest, pack.root);
    // Real files are copied and verified here, so the wait is given 30 seconds instead of the
    // default.
    auto install = waitBounded(manager->installFromLocalDirectory(source), std::chrono::seconds(30));
    ASSERT_TRUE(install && *install) << install->error().message().toStdString();
    EXPECT_EQ(manager->state(), ModelPackState::installed("1.0"));
    auto root = waitBounded(manager->verifiedInstallationRoot(), std::chrono::seconds(30));
    ASSERT_TRUE(root && *root);
    // Verification hands back the Models folder inside the runtime folder, not the runtime folder
    // itself.
    EXPECT_EQ(**root, pack.folders.runtimeFolder + "/Models");
    // The refresh asks the real store, so being installed now rests on what it finds on disk and
    // not on what the manager remembers.
    ASSERT_TRUE(waitBounded(manager->refreshStatus()));
    EXPECT_TRUE(manager->isInstalled());
    auto removal = waitBounded(manager->remove(), std::chrono::seconds(30));
    ASSERT_TRUE(removal && *removal);
    EXPECT_EQ(manager->state(), ModelPackState::notInstalled());
    // With the receipt gone as well, a later start finds no record of an install.
    EXPECT_FALSE(QFileInfo::exists(pack.receiptPath()));
    EXPECT_FALSE(manager->isBusy());
}

} // namespace
