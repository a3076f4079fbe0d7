// Verifying a pinned file of the built-in model's size (325532232 bytes) two ways, each beside
// `sha256sum` run on the same file in the same run:
//   digestPinnedModel   only the digest is kept (how installed packs are verified)
//   verifyPinnedModel   the verified bytes are kept (how a model reaches ONNX Runtime)
// After the runs the throughput of each is printed as a ratio of sha256sum's. The file is left
// behind for other measurements (its path is printed once).

#include "speech/inference/installed_files.h"

#include "foundation/digest.h"
#include "foundation/safe_file.h"

#include "../anchor/anchor_command.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

using namespace lumavoce;

constexpr qint64 modelBytes = 325532232;

struct GeneratedModel {
    QString folder;
    QString digest;

    GeneratedModel()
    {
        folder = QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/lumavoce-bench-model");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/model.onnx"));
        Sha256 hash;
        if (file.size() != modelBytes && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QByteArray block(1 << 20, Qt::Uninitialized);
            quint32 state = 12345;
            for (qint64 written = 0; written < modelBytes; written += block.size()) {
                for (char& byte : block) {
                    state = state * 1664525u + 1013904223u;
                    byte = char(state >> 24);
                }
                file.write(block.constData(), std::min<qint64>(block.size(), modelBytes - written));
            }
            file.close();
        }
        file.open(QIODevice::ReadOnly);
        while (!file.atEnd())
            hash.add(file.read(1 << 20));
        digest = hash.hexDigest();
        std::printf("generated file: %s\n", qPrintable(path()));
    }

    QString path() const { return folder + QStringLiteral("/model.onnx"); }
};

const GeneratedModel& model()
{
    static const GeneratedModel generated;
    return generated;
}

// The fastest iteration of each benchmark, in seconds.
double fastestDigest = std::numeric_limits<double>::max();
double fastestVerify = std::numeric_limits<double>::max();

template<class Work>
void timeIterations(benchmark::State& state, double& fastest, Work work)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work())
            state.SkipWithError("verification failed");
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * modelBytes);
}

void digestPinnedModel(benchmark::State& state)
{
    const GeneratedModel& generated = model();
    timeIterations(state, fastestDigest, [&] {
        auto folder = SafeDirectory::openRoot(generated.folder);
        if (!folder)
            return false;
        auto digest =
            folder->digestFile(QStringLiteral("model.onnx"),
                               FileReadOptions{modelBytes, LinkPolicy::singleLink, true, CancellationToken()});
        return digest && digest->size == modelBytes && hexDigest(digest->sha256) == generated.digest;
    });
}

void verifyPinnedModel(benchmark::State& state)
{
    const GeneratedModel& generated = model();
    const QUrl folder = QUrl::fromLocalFile(generated.folder);
    timeIterations(state, fastestVerify, [&] {
        auto bytes = verifyInstalledAsset(QStringLiteral("model.onnx"), folder, modelBytes, generated.digest,
                                          CancellationToken());
        benchmark::DoNotOptimize(bytes);
        return bool(bytes);
    });
}

BENCHMARK(digestPinnedModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(verifyPinnedModel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Throughput ratios: sha256sum's time over ours, so 1.0 is sha256sum's speed.
    const QStringList anchor{model().path()};
    const std::optional<double> sha256sum = bench::fastestAnchorSeconds(QStringLiteral("sha256sum"), anchor, 5);
    if (!sha256sum) {
        std::printf("sha256sum did not run\n");
        return 0;
    }
    std::printf("sha256sum %.3f s (fastest of 5)\n", *sha256sum);
    if (fastestDigest < std::numeric_limits<double>::max())
        std::printf("digest only:   %.3f s, %.2fx sha256sum's throughput\n", fastestDigest, *sha256sum / fastestDigest);
    if (fastestVerify < std::numeric_limits<double>::max())
        std::printf("bytes kept:    %.3f s, %.2fx sha256sum's throughput\n", fastestVerify, *sha256sum / fastestVerify);
    return 0;
}
