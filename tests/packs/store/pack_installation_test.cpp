/*
 * Installs small packs from a source folder on disk and checks the reports, the files, the receipt
 * and the staging folder that each run leaves. PackFixture supplies the manifest, the asset bytes
 * and the folders, Source writes those bytes out as the folder to install from, and installFrom
 * runs the store's install and gathers its result with its progress. Build the fixture first, then
 * the source, then make changes on disk or in the manifest, and install last. Changes that must
 * land in the middle of a copy go through the onReport callback.
 */
#include "support/bounded_wait.h"
#include "packs/store/model_pack_store.h"
#include "pack_fixture.h"

#include <QDirIterator>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Install = Result<ModelPackReceipt, ModelPackStoreError>;

// What one run left behind: the outcome is empty until the wait yields a result, and the reports
// stand in the order they arrived.
struct InstallRun {
    std::optional<Install> outcome;
    std::vector<ModelPackProgress> reports;
};

// Installs as the pack's manager does: inside the pack's lease. `onReport` runs after each
// report is recorded (with the run's token, to cancel from there).
InstallRun installFrom(ModelPackStore& store, const ModelPackManifest& manifest, const QString& source,
                       std::function<void(const ModelPackProgress&, CancellationToken&)> onReport = {})
{
    // Shared, because the lease and progress callbacks keep their own copies of the pointer. If
    // the bounded wait gives up first, a late report still has a live object to write to.
    auto run = std::make_shared<InstallRun>();
    // The callbacks capture copies of this token. Cancelling from onReport works because a cancel
    // on one copy is seen by the install that holds another.
    CancellationToken token;
    auto installing = store.coordinator().withLease(store.leaseFolders(), token,
                                                    [&store, manifest, source, run, onReport, token]() mutable {
                                                        return store.installFromDirectory(
                                                            manifest, source,
                                                            [run, onReport, token](const ModelPackProgress& p) mutable {
                                                                run->reports.push_back(p);
                                                                if (onReport)
                                                                    onReport(p, token);
                                                            },
                                                            token);
                                                    });
    // The time limit turns an install that hangs into a failed expectation instead of a stuck test
    // run.
    run->outcome = waitBounded(std::move(installing), std::chrono::seconds(30));
    EXPECT_TRUE(run->outcome.has_value());
    return std::move(*run);
}

// Lists hidden entries and, through the System flag, broken links too, so that no kind of leftover
// is missed. A staging folder that does not exist also gives an empty list.
QStringList stagingEntries(const PackFixture& pack)
{
    QDir staging(pack.runtimePath(".lumavoce-staging"));
    return staging.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A copy of the pack's assets under the same relative paths as in the manifest. The bytes are
// written once, in the constructor, so a test can then damage this copy while pack.contents keeps
// the right ones.
struct Source {
    QString folder;
    explicit Source(const PackFixture& pack)
        : folder(pack.temporary.path() + "/Optional-test")
    {
        for (const auto& [path, bytes] : pack.contents)
            writeBytes(folder + "/" + path, bytes);
    }
    QString path(const QString& relative) const { return folder + "/" + relative; }
};

ModelPackStore storeFor(const PackFixture& pack)
{
    return ModelPackStore(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.folders.storageBoundary);
}

TEST(PackInstallation, CleanInstallStagesVerifiesMovesAndWritesTheReceiptLast)
{
    // The sizes cover an asset that needs more than one 1 MiB chunk and ends in a short one, an
    // asset with no bytes, and an asset smaller than a chunk.
    PackFixture pack({{"Models/model.onnx", 2 * 1048576 + 10}, {"Models/empty.bin", 0}, {"Notices/LICENSE.txt", 40}});
    Source source(pack);
    pack.writeReceipt([&] {
        auto m = pack.manifest;
        m.version = "0.9";
        return m;
    }()); // an older install
    const QByteArray oldReceipt = readBytes(pack.receiptPath());
    ModelPackStore store = storeFor(pack);
    // Starts false, so the check below also fails if no verifying report comes at all. The old
    // receipt must still be on disk at that point, since a new one would vouch for files not yet
    // checked.
    bool oldReceiptAtVerifying = false;
    auto run = installFrom(store, pack.manifest, source.folder, [&](const ModelPackProgress& p, CancellationToken&) {
        if (p.phase == ModelPackProgressPhase::verifying)
            oldReceiptAtVerifying = readBytes(pack.receiptPath()) == oldReceipt;
    });
    ASSERT_TRUE(*run.outcome) << run.outcome->error().message().toStdString();
    EXPECT_TRUE((*run.outcome)->matches(pack.manifest));
    EXPECT_TRUE(oldReceiptAtVerifying);

    // The 50 is 10 bytes over two chunks in the model, 0 in the empty file and 40 in the licence.
    const qint64 total = 2 * 1048576 + 50;
    using P = ModelPackProgressPhase;
    // Bytes are counted across the whole pack, not per asset: the model reports 1048576, 2097152
    // and 2097162, then the licence adds its 40 to reach 2097202. The comparison is exact, so a
    // change of chunk size, asset order or number of reports fails here.
    const std::vector<ModelPackProgress> expected = {
        {P::validating, 0, total, std::nullopt},
        {P::installing, 1048576, total, QStringLiteral("Models/model.onnx")},
        {P::installing, 2 * 1048576, total, QStringLiteral("Models/model.onnx")},
        {P::installing, 2 * 1048576 + 10, total, QStringLiteral("Models/model.onnx")},
        {P::installing, total, total, QStringLiteral("Notices/LICENSE.txt")}, // none for the empty asset
        {P::verifying, total, total, std::nullopt},
        {P::complete, total, total, std::nullopt},
    };
    EXPECT_EQ(run.reports, expected);
    for (const auto& [path, bytes] : pack.contents) {
        EXPECT_EQ(readBytes(pack.runtimePath(path)), bytes) << path.toStdString();
        // Installed files must not be readable by other users of the machine.
        EXPECT_EQ(QFileInfo(pack.runtimePath(path)).permissions() & QFileDevice::ReadOther, 0);
    }
    EXPECT_TRUE(stagingEntries(pack).isEmpty());
    // The staging folder itself stays after an install; without this check, the empty listing
    // above would also pass if the folder were gone.
    EXPECT_TRUE(QFileInfo(pack.runtimePath(".lumavoce-staging")).isDir());
    auto checking = store.installedState(pack.manifest);
    EXPECT_EQ(waitBounded(std::move(checking)), ModelPackState::installed("1.0"));

    // A reinstall replaces the files and the receipt; files the manifest does not list stay.
    writeBytes(pack.runtimePath("Models/extra.txt"), "mine");
    // Five bytes where the manifest lists 40, so the second install has to replace a file that is
    // already there.
    writeBytes(pack.runtimePath("Notices/LICENSE.txt"), "stale");
    auto again = installFrom(store, pack.manifest, source.folder);
    ASSERT_TRUE(*again.outcome);
    // Strictly later, so the receipt must store its time finely enough to tell two installs in
    // quick succession apart.
    EXPECT_GT((*again.outcome)->installedAt, (*run.outcome)->installedAt);
    EXPECT_EQ(readBytes(pack.runtimePath("Notices/LICENSE.txt")), pack.contents["Notices/LICENSE.txt"]);
    EXPECT_EQ(readBytes(pack.runtimePath("Models/extra.txt")), QByteArray("mine"));
}

// Failures before the commit leave the runtime folder and the receipt as they were and no staging.
TEST(PackInstallation, FailuresLeaveTheInstalledPackAndNoStaging)
{
    const QString model = QStringLiteral("Models/model.onnx");
    const QString voice = QStringLiteral("Models/voices/af.bin");
    using Setup = std::function<void(PackFixture&, Source&)>;
    // One way to make an install fail. The setup damages the source, the installed copy or the
    // manifest, and the error must match exactly, including the path or name it carries.
    struct Case {
        const char* name;
        Setup setup;
        ModelPackError error;
        std::function<void(const ModelPackProgress&, CancellationToken&)> onReport = {};
    };
    const Case cases[] = {
        {"one changed byte",
         [&](PackFixture& p, Source& s) {
             auto b = p.contents[voice];
             // Flips the bits of one byte and keeps the length at 1200, so the size check passes
             // and the checksum has to catch it.
             b[3] = ~b[3];
             writeBytes(s.path(voice), b);
         },
         ModelPackError::checksumMismatch(voice)},
        {"one byte too long", [&](PackFixture& p, Source& s) { writeBytes(s.path(voice), p.contents[voice] + "x"); },
         ModelPackError::unexpectedFileSize(voice)},
        {"link inside the source",
         [&](PackFixture&, Source& s) {
             // The right bytes can still be read through the link, so the refusal comes from the
             // link itself and not from its content.
             QFile::rename(s.path(voice), s.folder + "/../af.bin");
             QFile::link(s.folder + "/../af.bin", s.path(voice));
         },
         ModelPackError::unsafeRelativePath(voice)},
        {"missing source asset", [&](PackFixture&, Source& s) { QFile::remove(s.path(voice)); },
         ModelPackError::missingSourceAsset(voice)},
        {"folder in the source",
         [&](PackFixture&, Source& s) {
             // A folder where a file is expected counts as a missing asset, though something
             // exists at that path.
             QFile::remove(s.path(voice));
             QDir().mkpath(s.path(voice));
         },
         ModelPackError::missingSourceAsset(voice)},
        {"missing source folder", [&](PackFixture&, Source& s) { QDir(s.folder).removeRecursively(); },
         ModelPackError::missingSourceAsset("Test Voice")},
        {"folder at a destination",
         [&](PackFixture& p, Source&) {
             // Here the source is good and the obstacle is in the runtime folder, which must be
             // found before the model is moved into place.
             QFile::remove(p.runtimePath(voice));
             QDir().mkpath(p.runtimePath(voice));
         },
         ModelPackError::unsafeRelativePath(voice)},
        {"rejected rights", [&](PackFixture& p, Source&) { p.manifest.rightsStatus = ModelPackRightsStatus::rejected; },
         ModelPackError::rightsNotApproved()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFixture pack({{model, 3 * 1048576}, {voice, 1200}, {"Notices/LICENSE.txt", 40}});
        Source source(pack);
        const ModelPackManifest installed = pack.manifest;
        pack.install(installed);
        // The installed copy differs from the source in one file, to see that nothing moved.
        writeBytes(pack.runtimePath(model), "old model");
        const QByteArray receipt = readBytes(pack.receiptPath());
        // Runs after the pack is installed and its receipt read, so a changed manifest reaches the
        // new install but not the receipt it is compared with.
        c.setup(pack, source);
        ModelPackStore store = storeFor(pack);
        auto run = installFrom(store, pack.manifest, source.folder, c.onReport);
        ASSERT_FALSE(*run.outcome);
        // A cancelled or other failure may carry no pack error, so this is checked before the
        // value is read.
        ASSERT_TRUE(run.outcome->error().packError()) << run.outcome->error().message().toStdString();
        EXPECT_EQ(*run.outcome->error().packError(), c.error) << run.outcome->error().message().toStdString();
        EXPECT_EQ(readBytes(pack.runtimePath(model)), QByteArray("old model"));
        EXPECT_EQ(readBytes(pack.receiptPath()), receipt);
        EXPECT_TRUE(stagingEntries(pack).isEmpty());
        // The source file has 1201 bytes against 1200 in the manifest. That must be noticed before
        // copying starts, so no report may name the asset.
        if (QString(c.name) == "one byte too long") {
            for (const ModelPackProgress& p : run.reports)
                EXPECT_NE(p.currentAsset, std::optional<QString>(voice));
        }
    }
}

TEST(PackInstallation, CancelGrowthLinksAndLeftovers)
{
    const QString model = QStringLiteral("Models/model.onnx");
    const QString voice = QStringLiteral("Models/voices/af.bin");
    {
        SCOPED_TRACE("cancelled during the second asset");
        PackFixture pack({{model, 1200}, {voice, 3 * 1048576}});
        Source source(pack);
        ModelPackStore store = storeFor(pack);
        auto run =
            installFrom(store, pack.manifest, source.folder, [&](const ModelPackProgress& p, CancellationToken& token) {
                // The first report for the voice comes after its first chunk, at 1200 + 1048576 =
                // 1049776 bytes. By then the model is fully staged, which lets the checks below
                // show that a finished asset is not moved on its own.
                if (p.currentAsset == voice)
                    token.cancel();
            });
        ASSERT_FALSE(*run.outcome);
        EXPECT_TRUE(run.outcome->error().isCancellation());
        EXPECT_FALSE(QFileInfo::exists(pack.receiptPath()));
        EXPECT_FALSE(QFileInfo::exists(pack.runtimePath(model)));
        EXPECT_TRUE(stagingEntries(pack).isEmpty());
    }
    {
        SCOPED_TRACE("a source that grows while it is copied");
        PackFixture pack({{model, 2 * 1048576}});
        Source source(pack);
        ModelPackStore store = storeFor(pack);
        auto run =
            installFrom(store, pack.manifest, source.folder, [&](const ModelPackProgress& p, CancellationToken&) {
                // After the first of two chunks the file gains 4 bytes. Its size was right when
                // the install began, so the copy itself has to notice the extra data. The file
                // closes at the end of this block, which writes the bytes out before copying goes
                // on.
                if (p.phase == ModelPackProgressPhase::installing && p.completedBytes == 1048576) {
                    QFile grow(source.path(model));
                    grow.open(QIODevice::Append);
                    grow.write("more");
                }
            });
        ASSERT_FALSE(*run.outcome);
        EXPECT_EQ(*run.outcome->error().packError(), ModelPackError::unexpectedFileSize(model));
        EXPECT_TRUE(stagingEntries(pack).isEmpty());
    }
    {
        SCOPED_TRACE("a linked source folder, a hard-linked source file, a leftover staging folder");
        PackFixture pack;
        Source source(pack);
        // The source folder may itself be reached through a link, unlike an asset inside it.
        ASSERT_TRUE(QFile::link(source.folder, pack.temporary.path() + "/resources-link"));
        // Gives the source file a second name and so a link count of 2, for the check on the
        // installed file at the end.
        ASSERT_EQ(::link(QFile::encodeName(source.path(voice)).constData(),
                         QFile::encodeName(pack.temporary.path() + "/second-name").constData()),
                  0);
        QTemporaryDir outside;
        writeBytes(outside.filePath("precious"), "keep");
        // Stands for an earlier install that was cut short. The next install has to clear it,
        // though it did not create it.
        QDir().mkpath(pack.runtimePath(".lumavoce-staging/OLD/Models"));
        writeBytes(pack.runtimePath(".lumavoce-staging/OLD/Models/model.onnx"), "half");
        // Clearing the leftovers must remove this link and not follow it, or the file in the
        // outside folder would be deleted.
        ASSERT_TRUE(QFile::link(outside.path(), pack.runtimePath(".lumavoce-staging/OLD/out")));
        ModelPackStore store = storeFor(pack);
        auto run = installFrom(store, pack.manifest, pack.temporary.path() + "/resources-link");
        ASSERT_TRUE(*run.outcome) << run.outcome->error().message().toStdString();
        EXPECT_TRUE(stagingEntries(pack).isEmpty());
        EXPECT_EQ(readBytes(outside.filePath("precious")), QByteArray("keep"));
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(pack.runtimePath(voice)).constData(), &info), 0);
        // One link means the installed file is a copy of its own. Had it been hard-linked to the
        // source, a later edit there would change the installed pack.
        EXPECT_EQ(info.st_nlink, 1u);
    }
}

} // namespace
