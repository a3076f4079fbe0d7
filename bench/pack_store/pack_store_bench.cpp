// The pack store against the plain tools doing the same file work:
// - verifying a generated 300 MB pack, against `sha256sum` over its files;
// - the status check of a 256-asset pack, against an lstat of each asset;
// - installing the 300 MB pack from a folder, against `cp` of its files plus `sha256sum`.
// Run by hand; compare each pair's real time.

#include "foundation/digest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/store/model_pack_folders.h"
#include "packs/store/model_pack_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

namespace {

using namespace lumavoce;

// Tasks resume through an event loop: one application object for the whole run.
void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these must
    // be static like the application itself.
    static int argc = 1;
    static char name[] = "bench_pack_store";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Runs a task on this thread's event loop until it finishes.
template<class T>
T await(QCoro::Task<T> task)
{
    ensureApplication();
    // Empty until the task has finished, which also serves as the sign of completion and spares T
    // a default constructor.
    std::optional<T> value;
    QEventLoop loop;
    // Takes its inputs as parameters, not captures, so they live in the coroutine's own frame
    // across suspension. The two pointers stay valid because await does not return before the
    // result is stored.
    auto runner = [](QCoro::Task<T> inner, std::optional<T>* out, QEventLoop* loop) -> QCoro::Task<void> {
        out->emplace(co_await inner);
        loop->quit();
    };
    auto running = runner(std::move(task), &value, &loop);
    // A QCoro task starts running at once and may finish before this line. Its quit() would then
    // have come before exec() and have no effect, so entering the loop would wait for ever.
    if (!value)
        loop.exec();
    return std::move(*value);
}

// A pack written straight into its runtime folder, with a matching manifest and receipt, so it can
// be checked without installing it first. The files stay in the temporary folder and are used
// again by later runs.
struct GeneratedPack {
    ModelPackManifest manifest;
    ModelPackFolders folders;
    QStringList files;

    GeneratedPack(const QString& name, const QList<qint64>& sizes)
    {
        const QString root = QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/lumavoce-bench-packs-") + name;
        manifest.id = QStringLiteral("bench.") + name;
        manifest.displayName = name;
        manifest.version = QStringLiteral("1");
        manifest.sourceRevision = QStringLiteral("r1");
        manifest.rightsStatus = ModelPackRightsStatus::evaluationOnly;
        // Comes after the manifest's fields are filled in, since the folders are derived from it.
        folders = ModelPackFolders::forManifest(manifest, root);
        quint32 state = 7;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < sizes.size(); ++i) {
            const QString relative = QStringLiteral("Models/part%1.bin").arg(i);
            const QString path = folders.runtimeFolder + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            Sha256 hash;
            // A file that already has the right length is kept, which saves writing 300 MB again;
            // a missing file has size 0 and is generated.
            if (file.size() != sizes[i] && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                for (qint64 written = 0; written < sizes[i]; written += block.size()) {
                    for (char& byte : block) {
                        state = state * 1664525u + 1013904223u;
                        byte = char(state >> 24);
                    }
                    // Writes only what is left of the block: a 64-byte asset takes the first 64
                    // bytes of the 1 MiB filled above.
                    file.write(block.constData(), std::min<qint64>(block.size(), sizes[i] - written));
                }
                file.close();
            }
            // The digest is read back from disk because a kept file was not generated in this run.
            // Skipped files do not advance the generator either, so the same part can hold other
            // bytes than a fresh run would give it.
            file.open(QIODevice::ReadOnly);
            while (!file.atEnd())
                hash.add(file.read(1 << 20));
            manifest.assets.append(ModelPackAsset{relative, sizes[i], hash.hexDigest(), std::nullopt});
            files.append(path);
        }
        QDir().mkpath(folders.receiptFolder);
        // Written last, since it is made from the manifest and needs the full list of assets.
        QFile receipt(folders.receiptFolder + QLatin1Char('/') + ModelPackReceipt::fileName(manifest.id));
        receipt.open(QIODevice::WriteOnly | QIODevice::Truncate);
        receipt.write(ModelPackReceipt::forManifest(manifest, QDateTime::currentDateTimeUtc()).encode());
    }
};

const GeneratedPack& largePack()
{
    // 200, 90 and 10 MiB make 314,572,800 bytes, the 300 << 20 that the throughput figures count
    // per pass; change both together.
    static const GeneratedPack pack(QStringLiteral("large"), {200 << 20, 90 << 20, 10 << 20});
    return pack;
}

const GeneratedPack& widePack()
{
    // Parentheses matter: this is 256 sizes of 64 bytes, whereas braces would make a list of two
    // sizes, 256 and 64.
    static const GeneratedPack pack(QStringLiteral("wide"), QList<qint64>(256, 64));
    return pack;
}

void verifyLargePack(benchmark::State& state)
{
    const GeneratedPack& pack = largePack();
    ModelPackStore store(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.folders.storageBoundary);
    for (auto _ : state) {
        auto outcome = await(store.verifyInstallation(pack.manifest, {}));
        if (!outcome)
            state.SkipWithError(qPrintable(outcome.error().message()));
    }
    state.SetBytesProcessed(state.iterations() * (300 << 20));
}

void sha256sumLargePack(benchmark::State& state)
{
    const GeneratedPack& pack = largePack();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("sha256sum"), pack.files);
        // -1 waits without a limit; the default gives up after 30 seconds, which a slow disk could
        // exceed.
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * (300 << 20));
}

void statusOfWidePack(benchmark::State& state)
{
    const GeneratedPack& pack = widePack();
    ModelPackStore store(pack.folders.runtimeFolder, pack.folders.receiptFolder, pack.folders.storageBoundary);
    for (auto _ : state) {
        auto status = await(store.installedState(pack.manifest));
        // Any other state would time a different path through the check, so it is reported as an
        // error.
        if (status.kind != ModelPackState::Kind::installed)
            state.SkipWithError(qPrintable(status.text));
    }
}

void lstatOfWidePack(benchmark::State& state)
{
    const GeneratedPack& pack = widePack();
    // Encoded ahead of the loop, so that only the lstat calls are timed.
    QList<QByteArray> paths;
    for (const QString& file : pack.files)
        paths.append(QFile::encodeName(file));
    for (auto _ : state) {
        for (const QByteArray& path : paths) {
            struct stat info { };
            benchmark::DoNotOptimize(::lstat(path.constData(), &info));
        }
    }
}

// The large pack's files as an install source, and a second pack folder to install into.
struct InstallTarget {
    ModelPackManifest manifest;
    ModelPackFolders folders;
    QString source;
    InstallTarget()
    {
        const GeneratedPack& pack = largePack();
        manifest = pack.manifest;
        // A different id, set before the folders are derived, keeps this pack apart from its
        // source. The asset list stays as it is, because the files to install are the same ones.
        manifest.id = QStringLiteral("bench.installed");
        source = pack.folders.runtimeFolder;
        folders = ModelPackFolders::forManifest(
            manifest, QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/lumavoce-bench-packs-target"));
    }
};

void installLargePack(benchmark::State& state)
{
    // Built once, though the runner may call this function several times while it settles on an
    // iteration count.
    static const InstallTarget target;
    ModelPackStoreCoordinator& leases = ModelPackStoreCoordinator::shared();
    ModelPackStore store(target.folders.runtimeFolder, target.folders.receiptFolder, target.folders.storageBoundary);
    for (auto _ : state) {
        // The install starts from inside the lease on the store's folders, and await takes the
        // combined task, so the time includes getting the lease. The target is not cleared between
        // passes, so a later pass meets the pack that the one before installed.
        auto installing = leases.withLease(store.leaseFolders(), CancellationToken(), [&] {
            return store.installFromDirectory(target.manifest, target.source, {});
        });
        auto outcome = await(std::move(installing));
        if (!outcome)
            state.SkipWithError(qPrintable(outcome.error().message()));
    }
    state.SetBytesProcessed(state.iterations() * (300 << 20));
}

void copyThenSha256sumLargePack(benchmark::State& state)
{
    const GeneratedPack& pack = largePack();
    const QString target = QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/lumavoce-bench-packs-cp");
    for (auto _ : state) {
        // Clears the last pass's copies so that cp creates new files; this removal is timed too.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        QProcess copy;
        copy.start(QStringLiteral("cp"), QStringList(pack.files) << target);
        // cp must have finished before sha256sum starts, or it would hash files that are missing
        // or half written.
        copy.waitForFinished(-1);
        QStringList copies;
        // cp puts the files flat into the target, so a copy's path is the target plus the bare
        // name; part0.bin to part2.bin cannot collide.
        for (const QString& file : pack.files)
            copies.append(target + QLatin1Char('/') + QFileInfo(file).fileName());
        QProcess hash;
        hash.start(QStringLiteral("sha256sum"), copies);
        hash.waitForFinished(-1);
        benchmark::DoNotOptimize(hash.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * (300 << 20));
}

} // namespace

// Real time is used throughout because the yardsticks do their work in child processes, and this
// process's CPU time would leave that out.
BENCHMARK(installLargePack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copyThenSha256sumLargePack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(verifyLargePack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sha256sumLargePack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(statusOfWidePack)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(lstatOfWidePack)->Unit(benchmark::kMicrosecond)->UseRealTime();
