/*
 * Runs the optional-pack controller over real files: Bench writes source assets into a temporary
 * resources folder and gives the controller a working manager and store, so installs really copy
 * and removals really delete. Operations start at the call and finish while the event loop turns,
 * which is why the tests wait with a bound and then read state. Two counters on Bench carry much
 * of the evidence: one for the installation callback, one for change signals. State read straight
 * after a call shows what changes synchronously; state read after the wait shows the result.
 */
#include "support/speech/definition_fixture.h"
#include "support/bounded_wait.h"
#include "pack_fixture.h"
#include "packs/controller/optional_pack_install_controller.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Removal = Status<OptionalPackInstallController::RemovalError>;
// An upper bound for a wait, not an expected duration: a stuck operation fails its test instead of
// hanging the run.
constexpr auto limit = std::chrono::seconds(30);

// A pack fixture whose source folder lies among a resources folder, and its controller over
// the real manager and store.
struct Bench {
    // Declared before the controller so that it is destroyed after it; the temporary folder must
    // outlive the controller working in it.
    PackFixture pack;
    QString resources;
    std::unique_ptr<OptionalPackInstallController> controller;
    // Goes up when an install ends, whether it succeeded, failed or was cancelled, and when a
    // removal succeeds. A refused or failed removal leaves it alone.
    int callbacks = 0;
    // Counts willChange signals, so a call that should do nothing can be checked by comparing the
    // count before and after it.
    int notifications = 0;

    // The default pack is three assets of 3000, 1200 and 40 bytes, one of them in a nested folder.
    // The cancel and release tests pass much larger assets so that they can act while the copy is
    // still running.
    explicit Bench(std::vector<std::pair<QString, qint64>> assets = {{"Models/model.onnx", 3000},
                                                                     {"Models/voices/af.bin", 1200},
                                                                     {"Notices/LICENSE.txt", 40}},
                   bool withCallback = true)
        : pack(std::move(assets))
    {
        resources = pack.temporary.path() + "/resources";
        // The sources are in place before the controller exists, so a test that wants a broken
        // source has to spoil it after construction and before install().
        for (const auto& [path, bytes] : pack.contents)
            writeBytes(sourcePath(path), bytes);
        OptionalLanguagePackDefinition definition;
        definition.manifest = pack.manifest;
        // Has to match the folder name built in sourcePath(). If the two differ, installs look in
        // a folder that was never written and fail.
        definition.resourceFolder = "Optional-" + pack.manifest.id;
        controller = std::make_unique<OptionalPackInstallController>(
            definition, makeModelPackManager(pack.manifest, pack.root), resources);
        if (withCallback)
            controller->setOnInstallationChanged([this] { ++callbacks; });
        // No receiver object is given, so the connection lasts as long as the controller does.
        QObject::connect(controller.get(), &OptionalPackInstallController::willChange, [this] { ++notifications; });
    }
    QString sourcePath(const QString& relative) const
    {
        return resources + "/Optional-" + pack.manifest.id + "/" + relative;
    }
    // Turns the event loop until the controller has no install task. False means the limit passed
    // first, so callers assert on it before reading state.
    bool installEnded()
    {
        return waitUntil([&] { return !controller->hasOperation(); }, limit);
    }
};

// Runs a removal to its end and gives its status. On a time-out the test is marked failed and the
// caller still gets a failed status, holding noAudio, which differs from the unavailable error
// that the Removal test looks for.
Removal removeNow(OptionalPackInstallController& controller)
{
    auto outcome = waitBounded(controller.remove(), limit);
    EXPECT_TRUE(outcome.has_value());
    return outcome ? *outcome : Removal(fail(OptionalPackInstallController::RemovalError(SpeechError::noAudio)));
}

TEST(OptionalPackInstallController, ConstructionValidatesTheDefinitionAndTouchesNothing)
{
    QTemporaryDir temporary;
    const QString packs = temporary.path() + "/LanguagePacks";
    OptionalLanguagePackDefinition definition = definitionFor("kokoro-fr-FR");
    // This definition is accepted, so the checks below describe a controller at rest: no fraction,
    // no message, no task.
    auto made = OptionalPackInstallController::make(definition, packs, temporary.path());
    ASSERT_TRUE(made);
    EXPECT_FALSE((*made)->isDownloading());
    EXPECT_EQ((*made)->downloadFraction(), 0.0);
    EXPECT_FALSE((*made)->failureMessage());
    EXPECT_FALSE((*made)->hasOperation());
    // Constructing the controller must not create the packs folder.
    EXPECT_FALSE(QFileInfo::exists(packs));

    // The one change to a definition that was just accepted, so the refusal below comes from the
    // schema version.
    definition.schemaVersion = 2;
    auto refused = OptionalPackInstallController::make(definition, packs, temporary.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), OptionalSpeechError::invalidAsset);
}

TEST(OptionalPackInstallController, InstallsOnceAndThenRefusesSilently)
{
    Bench bench;
    OptionalPackInstallController& controller = *bench.controller;
    controller.install();
    // Read before the event loop has turned: install() marks the download and the task as existing
    // before it returns, and the refusal of a second call relies on that.
    EXPECT_TRUE(controller.isDownloading());
    EXPECT_TRUE(controller.hasOperation());
    controller.install(); // refused: a task exists
    ASSERT_TRUE(bench.installEnded());
    // One callback for two calls: the second install() neither started nor queued another run.
    EXPECT_EQ(bench.callbacks, 1);
    EXPECT_EQ(controller.manager().state(), ModelPackState::installed("1.0"));
    EXPECT_TRUE(controller.manager().isInstalled());
    EXPECT_EQ(controller.downloadFraction(), 1.0);
    EXPECT_FALSE(controller.isDownloading());
    EXPECT_FALSE(controller.failureMessage());

    // A refused install must not emit willChange either, so the count is taken before the call and
    // compared after it.
    const int before = bench.notifications;
    controller.install(); // refused: installed
    // Gives a task started by mistake time to show itself before the checks.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(bench.notifications, before);
    EXPECT_FALSE(controller.hasOperation());
    EXPECT_EQ(bench.callbacks, 1);
}

TEST(OptionalPackInstallController, FailedInstallsShowTheFixedMessageAndTheRefreshedState)
{
    struct Case {
        const char* name;
        // Damages the sources of a finished Bench, after construction and before install().
        std::function<void(Bench&)> spoil;
    };
    // One case takes away the whole resources folder. The other leaves the file present but five
    // bytes long, where the pack expects 1200, so existence alone is not enough for a source to be
    // accepted.
    const std::vector<Case> cases{
        {"resource folder missing", [](Bench& b) { QDir(b.resources).removeRecursively(); }},
        {"source of the wrong size", [](Bench& b) { writeBytes(b.sourcePath("Models/voices/af.bin"), "short"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Bench bench;
        row.spoil(bench);
        bench.controller->install();
        ASSERT_TRUE(bench.installEnded());
        EXPECT_EQ(bench.controller->failureMessage(), OptionalPackInstallController::installFailureMessage());
        EXPECT_FALSE(bench.controller->isDownloading());
        EXPECT_EQ(bench.controller->manager().state(), ModelPackState::notInstalled());
        // A failed install still reports once, so a listener hears about the end of an attempt and
        // must read the state to learn its result.
        EXPECT_EQ(bench.callbacks, 1);
        EXPECT_EQ(bench.controller->downloadFraction(), 0.0);

        // A new install clears the message.
        bench.controller->install();
        // Checked before waiting, because the source is still spoiled and this second attempt can
        // fail like the first. The wait afterwards lets the task end before Bench is destroyed.
        EXPECT_FALSE(bench.controller->failureMessage());
        ASSERT_TRUE(bench.installEnded());
    }
}

TEST(OptionalPackInstallController, HardLinkedSourceInstalls)
{
    Bench bench;
    const QString source = bench.sourcePath("Models/model.onnx");
    // Gives the source a second name, so its link count is two during the install. link() returns
    // 0 on success.
    ASSERT_EQ(::link(source.toLocal8Bit().constData(), (source + ".second").toLocal8Bit().constData()), 0);
    bench.controller->install();
    ASSERT_TRUE(bench.installEnded());
    EXPECT_FALSE(bench.controller->failureMessage());
    EXPECT_TRUE(bench.controller->manager().isInstalled());
}

TEST(OptionalPackInstallController, CancelDuringTheCopyShowsNoMessage)
{
    // Five mebibytes, so the copy is long enough to report progress in the installing phase before
    // it ends.
    Bench bench({{"Models/model.onnx", 5 * 1048576}, {"Notices/LICENSE.txt", 40}});
    OptionalPackInstallController& controller = *bench.controller;
    bool cancelled = false;
    QObject::connect(&controller.manager(), &ModelPackManager::progressAssigned, &controller,
                     [&](const ModelPackProgress& progress) {
                         // Progress can be reported again after the cancellation, and the flag
                         // keeps the two cancel calls to a single round.
                         if (!cancelled && progress.phase == ModelPackProgressPhase::installing) {
                             cancelled = true;
                             // The controller's operation and the manager's own are cancelled
                             // separately, both from inside the progress signal and so in the
                             // middle of the copy.
                             controller.cancelOperation();
                             controller.manager().cancelActiveOperation();
                         }
                     });
    controller.install();
    ASSERT_TRUE(bench.installEnded());
    // Without this check the test could pass on a copy that never reported the installing phase.
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(controller.failureMessage());
    // Cancelling counts as an end of the install: the callback runs once, although no message is
    // shown.
    EXPECT_EQ(bench.callbacks, 1);
    EXPECT_FALSE(controller.isDownloading());
    EXPECT_EQ(controller.manager().state(), ModelPackState::notInstalled());
}

TEST(OptionalPackInstallController, Removal)
{
    Bench bench;
    OptionalPackInstallController& controller = *bench.controller;
    controller.install();
    // Asked for while the install task exists, so it is refused with unavailable. The install
    // carries on, and the callback count of one below belongs to it alone.
    const Removal duringInstall = removeNow(controller);
    ASSERT_FALSE(duringInstall);
    EXPECT_EQ(std::get<SpeechError>(duringInstall.error()), SpeechError::unavailable);
    ASSERT_TRUE(bench.installEnded());
    ASSERT_EQ(bench.callbacks, 1);

    // A removal that fails calls nothing: the runtime folder became a link.
    const QString runtime = bench.pack.folders.runtimeFolder;
    // The runtime folder is moved aside and a link to it takes its name. The files can still be
    // reached through the link, yet the removal has to fail with a store error rather than follow
    // it.
    ASSERT_TRUE(QDir().rename(runtime, runtime + "-moved"));
    ASSERT_TRUE(QFile::link(runtime + "-moved", runtime));
    const Removal refused = removeNow(controller);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ModelPackStoreError>(refused.error()));
    EXPECT_EQ(bench.callbacks, 1);
    // QFile::remove deletes the link and not the folder behind it. It must come before the rename,
    // which needs the name to be free.
    ASSERT_TRUE(QFile::remove(runtime));
    ASSERT_TRUE(QDir().rename(runtime + "-moved", runtime));

    // While a removal runs, install changes nothing.
    bench.notifications = 0;
    // The returned task is kept and not yet waited for, so the checks that follow run while the
    // manager is busy with the removal.
    auto removal = controller.remove();
    const int atStart = bench.notifications; // the cleared message, and the manager's own records
    ASSERT_TRUE(controller.manager().isBusy());
    controller.install();
    EXPECT_EQ(bench.notifications, atStart);
    // hasOperation() speaks of an install task. It stays false during a removal, so it cannot be
    // used to tell whether the manager is busy.
    EXPECT_FALSE(controller.hasOperation());
    auto removed = waitBounded(std::move(removal), limit);
    // The first test says the wait ended in time, the second that the removal succeeded.
    ASSERT_TRUE(removed && *removed);
    // One call from the install and one from this removal; the two failed removals added none.
    EXPECT_EQ(bench.callbacks, 2);
    EXPECT_EQ(controller.manager().state(), ModelPackState::notInstalled());
    EXPECT_FALSE(controller.failureMessage());
}

TEST(OptionalPackInstallController, WithoutACallbackEverythingWorksTheSame)
{
    // No callback is set here, and both the install and the removal pass the points where one
    // would be called.
    Bench bench({{"Models/model.onnx", 300}, {"Notices/LICENSE.txt", 40}}, false);
    bench.controller->install();
    ASSERT_TRUE(bench.installEnded());
    EXPECT_TRUE(bench.controller->manager().isInstalled());
    const Removal removed = removeNow(*bench.controller);
    EXPECT_TRUE(removed);
    EXPECT_EQ(bench.controller->manager().state(), ModelPackState::notInstalled());
}

TEST(OptionalPackInstallController, RefreshOfAnInstalledPackShowsTheWholeFraction)
{
    Bench bench;
    // Puts the pack in place through the fixture, not the controller, so the manager learns of it
    // by refreshing. The fraction becomes 1.0, but the callback stays silent because no install or
    // removal went through the controller.
    bench.pack.install();
    ASSERT_TRUE(waitBounded(bench.controller->manager().refreshStatus(), limit));
    EXPECT_EQ(bench.controller->downloadFraction(), 1.0);
    EXPECT_EQ(bench.callbacks, 0);
}

TEST(OptionalPackInstallController, ReleasedBeforeItsTaskStarts)
{
    Bench bench;
    bench.controller->install();
    // Nothing has turned the event loop since install(), so the controller goes away while its
    // task is still waiting to start. The spin below lets leftover queued work run, and neither a
    // callback nor a receipt may come of it.
    bench.controller.reset();
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(bench.callbacks, 0);
    EXPECT_FALSE(QFileInfo::exists(bench.pack.receiptPath()));
}

TEST(OptionalPackInstallController, ReleasedDuringItsTask)
{
    Bench bench({{"Models/model.onnx", 3 * 1048576}, {"Notices/LICENSE.txt", 40}});
    bool released = false;
    QObject::connect(&bench.controller->manager(), &ModelPackManager::progressAssigned, bench.controller.get(),
                     [&](const ModelPackProgress& progress) {
                         if (!released && progress.phase == ModelPackProgressPhase::installing) {
                             released = true;
                             // Queued rather than done here, because deleting the controller
                             // inside the signal would destroy objects that are still delivering
                             // it. The application object is the receiver, so the call does not
                             // depend on the controller.
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(), [&] { bench.controller.reset(); }, Qt::QueuedConnection);
                         }
                     });
    bench.controller->install();
    ASSERT_TRUE(waitUntil([&] { return bench.controller == nullptr; }, limit));
    // Time for the abandoned task to wind down; a callback arriving late would be counted.
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(bench.callbacks, 0);
}

} // namespace

namespace {

using Exported = Result<QString, OptionalPackInstallController::ExportError>;

TEST(OptionalPackInstallController, ExportIsRefusedWhileBusyAndForAnInvalidDefinition)
{
    Bench bench;
    // A folder that does not exist yet, so its absence later shows that the refused exports
    // created no workspace.
    bench.controller->setExportWorkspaceParent(bench.pack.temporary.path() + "/cache/PackExports");
    bench.controller->install();
    // The install task still exists, so busy is the answer even though this definition would be
    // refused for another reason once the controller is idle.
    auto busy = waitBounded(bench.controller->exportForReuse(), limit);
    ASSERT_TRUE(busy && !*busy);
    EXPECT_EQ(std::get<OptionalPackExportError>(busy->error()), OptionalPackExportError::busy);
    ASSERT_TRUE(bench.installEnded());

    // The fixture's definition is not a catalogue pack's: refused before anything is read.
    auto refused = waitBounded(bench.controller->exportForReuse(), limit);
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(std::get<OptionalSpeechError>(refused->error()), OptionalSpeechError::invalidAsset);
    EXPECT_FALSE(QFileInfo::exists(bench.pack.temporary.path() + "/cache/PackExports"));

    CancellationToken cancelled;
    cancelled.cancel();
    // The same controller has just answered invalidAsset. With a token cancelled beforehand it
    // answers with a cancellation, so the token is looked at before the definition.
    auto early = waitBounded(bench.controller->exportForReuse(cancelled), limit);
    ASSERT_TRUE(early && !*early);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(early->error()));
}

} // namespace
