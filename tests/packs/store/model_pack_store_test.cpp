/*
 * Checks that a model pack store judges a pack by what lies on disk: the receipt, the asset files
 * and the sizes and checksums the manifest pins. Most tests install a fixture pack, disturb its
 * files or its manifest, and then ask for the status, a verification or a removal through helpers
 * that block on the asynchronous call. Removal comes last in each sequence because it deletes what
 * the other two inspect. Further tests hold a lease against the store, destroy it during a
 * verification, and check the attribute and digest functions directly.
 */
#include "support/bounded_wait.h"
#include "foundation/readable_file.h"
#include "packs/store/model_pack_store.h"
#include "packs/store/pinned_file_checks.h"
#include "pack_fixture.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

struct Outcomes {
    ModelPackState status;
    std::optional<ModelPackStoreError> verification; // nothing: verified
    std::optional<ModelPackStoreError> removal;      // nothing: removed
};

// Blocks until the asynchronous check answers. If the bounded wait gives up, the failure is
// recorded and installing() is returned, a state that no test here expects, so the caller's
// comparison fails as well.
ModelPackState statusOf(ModelPackStore& store, const ModelPackManifest& manifest)
{
    auto checking = store.installedState(manifest);
    auto state = waitBounded(std::move(checking));
    EXPECT_TRUE(state.has_value());
    return state.value_or(ModelPackState::installing());
}

// Returns the error, or nothing when the pack verified. The callback passes each report on when
// the caller supplied a vector.
std::optional<ModelPackStoreError> verificationOf(ModelPackStore& store, const ModelPackManifest& manifest,
                                                  std::vector<ModelPackProgress>* reports = nullptr)
{
    auto verifying = store.verifyInstallation(manifest, [reports](const ModelPackProgress& p) {
        if (reports)
            reports->push_back(p);
    });
    auto outcome = waitBounded(std::move(verifying));
    EXPECT_TRUE(outcome.has_value());
    // Two layers are tested: whether the wait produced an outcome, and whether that outcome is a
    // success. A timeout also returns nothing, but the expectation above has already failed the
    // test by then.
    if (!outcome || *outcome)
        return std::nullopt;
    return outcome->error();
}

// Follows the same convention as verificationOf: nothing means the removal succeeded.
std::optional<ModelPackStoreError> removalOf(ModelPackStore& store, const ModelPackManifest& manifest)
{
    auto removing = store.remove(manifest, {});
    auto outcome = waitBounded(std::move(removing));
    EXPECT_TRUE(outcome.has_value());
    if (!outcome || *outcome)
        return std::nullopt;
    return outcome->error();
}

ModelPackStore storeFor(const PackFixture& pack)
{
    return ModelPackStore(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.folders.storageBoundary);
}

// A failed state is built from text, so the expected errors are turned into their messages for
// comparison.
QString message(const ModelPackError& error)
{
    return error.message();
}

// One table over what lies on disk: the status check, the verification and the removal.
TEST(ModelPackStore, DecidesFromReceiptFilesAndPins)
{
    using Setup = std::function<void(PackFixture&)>;
    const QString model = QStringLiteral("Models/model.onnx");
    const QString voice = QStringLiteral("Models/voices/af.bin");
    struct Case {
        const char* name;
        Setup setup;
        ModelPackState status;
        std::optional<ModelPackError> verification; // nothing: passes
        std::optional<ModelPackError> removal;      // nothing: passes
        bool filesKept = false;                     // a refused removal deletes nothing
    };
    const auto installed = [](PackFixture& p) { p.install(); };
    // Each setup works on a fresh fixture. The store is later asked about p.manifest, so a row
    // that needs a receipt for something else installs from an altered copy and leaves p.manifest
    // alone.
    const Case cases[] = {
        {"installed", installed, ModelPackState::installed("1.0"), std::nullopt, std::nullopt},
        {"under review",
         [](PackFixture& p) {
             // The status changes after the install and blocks the pack, yet verification and
             // removal still pass. The receipt must therefore still match a manifest whose rights
             // status differs.
             p.install();
             p.manifest.rightsStatus = ModelPackRightsStatus::underReview;
         },
         ModelPackState::blocked(ModelPackError::rightsNotApproved().message()), std::nullopt, std::nullopt},
        {"no receipt",
         [](PackFixture& p) {
             // The assets are complete, but without a receipt the pack does not count as
             // installed, and removal refuses to touch the files.
             p.install();
             QFile::remove(p.receiptPath());
         },
         ModelPackState::notInstalled(), ModelPackError::notInstalled(), ModelPackError::notInstalled(), true},
        {"other version",
         [](PackFixture& p) {
             // The receipt records version 0.9 while the store is asked about 1.0.
             auto m = p.manifest;
             m.version = "0.9";
             p.install(m);
         },
         ModelPackState::failed(message(ModelPackError::receiptMismatch())), ModelPackError::receiptMismatch(),
         ModelPackError::receiptMismatch(), true},
        {"reordered assets",
         [](PackFixture& p) {
             // Same assets in another order: the receipt has to match the list in sequence, not
             // just as a set.
             auto m = p.manifest;
             m.assets.swapItemsAt(0, 1);
             p.install(m);
         },
         ModelPackState::failed(message(ModelPackError::receiptMismatch())), ModelPackError::receiptMismatch(),
         ModelPackError::receiptMismatch(), true},
        {"asset missing",
         [&](PackFixture& p) {
             // The receipt alone does not make a pack installed. Removal still succeeds, so it has
             // to accept that an asset is already gone.
             p.install();
             QFile::remove(p.runtimePath(voice));
         },
         ModelPackState::notInstalled(), std::nullopt /* platform error */, std::nullopt},
        {"one byte short",
         [&](PackFixture& p) {
             // The size gives this away to the status check without any hashing. Removal does not
             // care about wrong contents and still deletes the file.
             p.install();
             writeBytes(p.runtimePath(model), p.contents[model].chopped(1));
         },
         ModelPackState::failed(message(ModelPackError::unexpectedFileSize(model))),
         ModelPackError::unexpectedFileSize(model), std::nullopt},
        {"changed bytes",
         [&](PackFixture& p) {
             p.install();
             auto b = p.contents[model];
             // Inverting one byte keeps the size, so the status still says installed. It takes the
             // verification, which hashes the contents, to notice.
             b[100] = ~b[100];
             writeBytes(p.runtimePath(model), b);
         },
         ModelPackState::installed("1.0"), ModelPackError::checksumMismatch(model), std::nullopt},
        {"linked folder",
         [&](PackFixture& p) {
             p.install();
             // The asset is still a regular file with the right bytes, but its parent folder is
             // now a link leading outside the runtime folder. All three calls refuse it; a removal
             // that followed the link would delete files elsewhere.
             QDir(p.runtimePath("Models")).rename(p.runtimePath("Models"), p.temporary.path() + "/elsewhere");
             QFile::link(p.temporary.path() + "/elsewhere", p.runtimePath("Models"));
         },
         ModelPackState::failed(message(ModelPackError::unsafeRelativePath(model))),
         ModelPackError::unsafeRelativePath(model), ModelPackError::unsafeRelativePath(model), true},
        {"linked asset",
         [&](PackFixture& p) {
             p.install();
             // Here the last path component is the link. The target has the right contents, so the
             // refusal rests on the link itself.
             QFile::rename(p.runtimePath(voice), p.temporary.path() + "/af.bin");
             QFile::link(p.temporary.path() + "/af.bin", p.runtimePath(voice));
         },
         ModelPackState::failed(message(ModelPackError::unsafeRelativePath(voice))),
         ModelPackError::unsafeRelativePath(voice), ModelPackError::unsafeRelativePath(voice), true},
        {"folder at asset path",
         [&](PackFixture& p) {
             // A folder stands where the file should be. The three calls report it with three
             // different errors, and callers see those texts, so each is fixed here.
             p.install();
             QFile::remove(p.runtimePath(voice));
             QDir().mkpath(p.runtimePath(voice));
         },
         ModelPackState::failed(message(ModelPackError::symbolicLinkNotAllowed(voice))),
         ModelPackError::missingSourceAsset(voice), ModelPackError::unsafeRelativePath(voice), true},
        {"hard-linked asset",
         [&](PackFixture& p) {
             // The second name raises the file's link count to 2, so its contents could change
             // through a path outside the pack. Status and verification refuse that, while removal
             // may go ahead: it takes away this name and leaves the other one.
             p.install();
             ::link(QFile::encodeName(p.runtimePath(voice)).constData(),
                    QFile::encodeName(p.temporary.path() + "/second").constData());
         },
         ModelPackState::failed(message(ModelPackError::symbolicLinkNotAllowed(voice))),
         ModelPackError::missingSourceAsset(voice), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFixture pack;
        c.setup(pack);
        ModelPackStore store = storeFor(pack);
        // The second query sits in the failure message and runs only if the comparison fails.
        EXPECT_EQ(statusOf(store, pack.manifest), c.status) << statusOf(store, pack.manifest).text.toStdString();
        auto verification = verificationOf(store, pack.manifest);
        if (c.verification) {
            ASSERT_TRUE(verification);
            // The messages are compared because the store wraps pack errors in its own error type.
            EXPECT_EQ(verification->message(), c.verification->message());
        } else if (QString(c.name) == "asset missing") {
            ASSERT_TRUE(verification);
            // The missing file surfaces as an error from outside the pack rules. Its text depends
            // on the platform, so only its kind is checked.
            EXPECT_FALSE(verification->packError()) << verification->message().toStdString();
        } else {
            EXPECT_FALSE(verification) << verification->message().toStdString();
        }
        auto removal = removalOf(store, pack.manifest);
        if (c.removal) {
            ASSERT_TRUE(removal);
            EXPECT_EQ(removal->message(), c.removal->message());
        } else {
            // A successful removal takes the receipt, every asset and the folders that became
            // empty, but leaves the runtime folder itself in place.
            EXPECT_FALSE(removal) << removal->message().toStdString();
            EXPECT_FALSE(QFileInfo::exists(pack.receiptPath()));
            for (const auto& [path, bytes] : pack.contents)
                EXPECT_FALSE(QFileInfo::exists(pack.runtimePath(path))) << path.toStdString();
            EXPECT_FALSE(QFileInfo::exists(pack.runtimePath("Notices")));
            EXPECT_TRUE(QFileInfo(pack.folders.runtimeFolder).isDir());
        }
        if (c.filesKept) {
            // The licence file serves as the sample because none of the setups with filesKept
            // touches it, so any change must come from the removal.
            EXPECT_EQ(readBytes(pack.runtimePath("Notices/LICENSE.txt")), pack.contents["Notices/LICENSE.txt"]);
        }
    }
}

TEST(ModelPackStore, RefusesFoldersOutsideTheBoundaryAndUnsafeReceipts)
{
    PackFixture pack;
    pack.install();
    const QString storageRoot = message(ModelPackError::unsafeRelativePath("pack-storage-root"));
    // The first folder lies beside the storage boundary, the second is the boundary itself. Both
    // are refused, so a runtime folder has to lie strictly below it.
    for (const QString& runtime : {pack.temporary.path() + "/Runtime", pack.root}) {
        ModelPackStore store(runtime, pack.folders.receiptFolder, pack.root);
        EXPECT_EQ(statusOf(store, pack.manifest), ModelPackState::failed(storageRoot));
        EXPECT_EQ(verificationOf(store, pack.manifest)->message(), storageRoot);
        EXPECT_EQ(removalOf(store, pack.manifest)->message(), storageRoot);
    }
    ModelPackStore store = storeFor(pack);
    {
        SCOPED_TRACE("a receipt too large to be one, or with a second link");
        // Two MiB of blanks, 2097152 bytes, take the place of the receipt. Only the kind of state
        // is checked, not its message.
        writeBytes(pack.receiptPath(), QByteArray(2 * 1024 * 1024, ' '));
        EXPECT_EQ(statusOf(store, pack.manifest).kind, ModelPackState::Kind::failed);
        // Puts a valid receipt back, so that the next failure can come only from the second link.
        pack.writeReceipt(pack.manifest);
        ASSERT_EQ(::link(QFile::encodeName(pack.receiptPath()).constData(),
                         QFile::encodeName(pack.temporary.path() + "/receipt-copy").constData()),
                  0);
        EXPECT_EQ(statusOf(store, pack.manifest).kind, ModelPackState::Kind::failed);
    }
}

TEST(ModelPackStore, VerificationReportsEachAssetThenCompletes)
{
    PackFixture pack;
    pack.install();
    ModelPackStore store = storeFor(pack);
    std::vector<ModelPackProgress> reports;
    EXPECT_FALSE(verificationOf(store, pack.manifest, &reports));
    // The byte counts are running totals after each asset: 3000, then 3000 + 1200 = 4200, then
    // 4200 + 40 = 4240. The closing report repeats the total and names no asset.
    const std::vector<ModelPackProgress> expected = {
        {ModelPackProgressPhase::verifying, 3000, 4240, QStringLiteral("Models/model.onnx")},
        {ModelPackProgressPhase::verifying, 4200, 4240, QStringLiteral("Models/voices/af.bin")},
        {ModelPackProgressPhase::verifying, 4240, 4240, QStringLiteral("Notices/LICENSE.txt")},
        {ModelPackProgressPhase::complete, 4240, 4240, std::nullopt},
    };
    EXPECT_EQ(reports, expected);
}

TEST(ModelPackStore, RemovalPrunesOnlyEmptiedFoldersAndARerunFinishes)
{
    PackFixture pack;
    pack.install();
    // A file the manifest does not know keeps Models from becoming empty. Its voices subfolder and
    // Notices do become empty and are pruned.
    writeBytes(pack.runtimePath("Models/keep.txt"), "not ours");
    ModelPackStore store = storeFor(pack);
    EXPECT_FALSE(removalOf(store, pack.manifest));
    EXPECT_TRUE(QFileInfo::exists(pack.runtimePath("Models/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(pack.runtimePath("Models/voices")));
    EXPECT_FALSE(QFileInfo::exists(pack.runtimePath("Notices")));

    // What a removal that stopped half-way leaves: some assets gone, the receipt still there.
    PackFixture half;
    half.install();
    QFile::remove(half.runtimePath("Models/model.onnx"));
    ModelPackStore halfStore = storeFor(half);
    EXPECT_EQ(statusOf(halfStore, half.manifest), ModelPackState::notInstalled());
    // The rerun is possible because the receipt survived: without one, removal is refused as not
    // installed. Assets that are already gone must not stop it.
    EXPECT_FALSE(removalOf(halfStore, half.manifest));
    EXPECT_FALSE(QFileInfo::exists(half.receiptPath()));
    // Same answer as before the rerun but for another reason: then an asset was missing, now the
    // receipt is.
    EXPECT_EQ(statusOf(halfStore, half.manifest), ModelPackState::notInstalled());
}

TEST(ModelPackStore, StatusWaitsForAHeldLease)
{
    PackFixture pack;
    pack.install();
    ModelPackStoreCoordinator coordinator;
    // The store shares the test's coordinator, so a lease taken here on the pack's folders stands
    // in the way of its status check.
    ModelPackStore store(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.root, coordinator);
    auto holding = coordinator.acquire(pack.folders.leaseFolders(), CancellationToken());
    auto lease = waitBounded(std::move(holding));
    ASSERT_TRUE(lease && lease->hasValue());
    std::optional<ModelPackState> seen;
    // Captures nothing and takes the manifest by value, so what the coroutine needs lives in its
    // own frame across suspensions.
    auto check = [](ModelPackStore* s, ModelPackManifest m, std::optional<ModelPackState>* out) -> QCoro::Task<void> {
        auto checking = s->installedState(m);
        out->emplace(co_await std::move(checking));
    };
    auto checking = check(&store, pack.manifest, &seen);
    // Gives the check 50 ms in which it could wrongly finish. Without this the next expectation
    // would prove nothing.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_FALSE(seen.has_value());
    // Shows when the files are read: a check that had looked before getting the lease would answer
    // installed, not notInstalled.
    QFile::remove(pack.receiptPath()); // what the lease holder changed meanwhile
    coordinator.release(lease->value());
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, ModelPackState::notInstalled());
}

TEST(ModelPackStore, ReleasedWhileAwaitingAProgressDeliveryEndsCancelled)
{
    std::vector<std::pair<QString, qint64>> assets;
    // Twenty assets leave many reports outstanding after the first, so the verification cannot be
    // over when the store is destroyed.
    for (int i = 0; i < 20; ++i)
        assets.emplace_back(QStringLiteral("asset%1").arg(i), 10);
    PackFixture pack(assets);
    pack.install();
    // Held by pointer so that the test can destroy the store while the verification is suspended.
    auto store = std::make_unique<ModelPackStore>(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.root);
    int delivered = 0;
    std::optional<Status<ModelPackStoreError>> outcome;
    auto run = [](ModelPackStore* s, ModelPackManifest m, int* count,
                  std::optional<Status<ModelPackStoreError>>* out) -> QCoro::Task<void> {
        auto verifying = s->verifyInstallation(m, [count](const ModelPackProgress&) { ++*count; });
        out->emplace(co_await std::move(verifying));
    };
    auto running = run(store.get(), pack.manifest, &delivered, &outcome);
    ASSERT_TRUE(waitUntil([&] { return delivered >= 1; }));
    // The worker now waits for the second report, which this thread does not deliver yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The sleep does not turn the event loop, so no report has arrived since the wait ended, and
    // this count is the final one.
    const int deliveredBeforeRelease = delivered;
    store.reset();
    // Destroying the store must not leave the awaiting coroutine hanging: it resumes with a
    // cancellation error.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(outcome->error().isCancellation());
    // Runs the loop once more so that a report posted before the release would show up in the
    // count.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(delivered, deliveredBeforeRelease);
}

TEST(PinnedFileChecks, ProgressAttributesAndDigests)
{
    ModelPackManifest manifest;
    // The two sizes add up to more than a qint64 can hold. The total has to stop at the maximum
    // instead of wrapping to a negative number.
    manifest.assets = {ModelPackAsset{"a", std::numeric_limits<qint64>::max(), {}, {}}, ModelPackAsset{"b", 5, {}, {}}};
    EXPECT_EQ(progressForManifest(ModelPackProgressPhase::complete, manifest),
              (ModelPackProgress{ModelPackProgressPhase::complete, std::numeric_limits<qint64>::max(),
                                 std::numeric_limits<qint64>::max(), std::nullopt}));
    // In the validating phase no bytes count as done, whatever the total.
    EXPECT_EQ(progressForManifest(ModelPackProgressPhase::validating, manifest).completedBytes, 0);

    const ModelPackAsset asset{"x/y", 10, {}, {}};
    const auto check = [&](FileType type, qint64 size, quint64 links) {
        return checkPinnedFileAttributes(FileStatus{type, size, links, {}}, asset, true);
    };
    // Each failing call changes one attribute of the passing combination, a regular file of 10
    // bytes with one link. A wrong type or a second link reads as a missing asset; a wrong size
    // has its own error.
    EXPECT_EQ(check(FileType::directory, 10, 1).error(), ModelPackError::missingSourceAsset("x/y"));
    EXPECT_EQ(check(FileType::regular, 10, 2).error(), ModelPackError::missingSourceAsset("x/y"));
    EXPECT_EQ(check(FileType::regular, 11, 1).error(), ModelPackError::unexpectedFileSize("x/y"));
    EXPECT_TRUE(check(FileType::regular, 10, 1));

    QTemporaryDir dir;
    // The edges of reading in pieces of 1048576 bytes: an empty file, exactly one piece, and one
    // byte that needs a second piece.
    for (qint64 size : {qint64(0), qint64(1048576), qint64(1048577)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = generatedBytes(size, 3);
        writeBytes(dir.filePath("f"), bytes);
        auto file = ReadableFile::open(dir.filePath("f"));
        auto digest = sha256HexOfFile(*file, CancellationToken(), size + 1);
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->sha256,
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(digest->bytes, size);
    }

    // A cancellation during a digest stops it within one piece.
    writeBytes(dir.filePath("big"), generatedBytes(8 * 1048576, 4));
    auto file = ReadableFile::open(dir.filePath("big"));
    CancellationToken token;
    qint64 readBeforeStop = 0;
    // The callback runs after a piece is read and cancels at once. The digest has to look at the
    // token before it takes the next piece.
    auto digest = sha256HexOfFile(*file, token, 8 * 1048576 + 1, [&](qint64 read) {
        readBeforeStop = read;
        token.cancel();
    });
    ASSERT_FALSE(digest);
    EXPECT_TRUE(digest.error().isCancellation());
    // One piece of the 8388608 bytes was read. A second one would have overwritten the value with
    // 2097152.
    EXPECT_EQ(readBeforeStop, 1048576);
}

} // namespace
