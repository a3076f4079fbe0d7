// Reading and hashing a pinned file of the built-in model's size (325532232 bytes) through the
// verified reader. Compare the reported bytes per second with `sha256sum` on the file it leaves
// behind (its path is printed once).

#include "speech/inference/installed_files.h"

#include "foundation/digest.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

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
        std::printf("generated file: %s/model.onnx\n", qPrintable(folder));
    }
};

void verifyPinnedModel(benchmark::State& state)
{
    static const GeneratedModel model;
    const QUrl folder = QUrl::fromLocalFile(model.folder);
    for (auto _ : state) {
        auto bytes =
            verifyInstalledAsset(QStringLiteral("model.onnx"), folder, modelBytes, model.digest, CancellationToken());
        if (!bytes)
            state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * modelBytes);
}

BENCHMARK(verifyPinnedModel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
