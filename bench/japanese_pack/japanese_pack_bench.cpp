// Verifying the Japanese pack's six pinned files at their real sizes (about 261 MB), streamed
// through SHA-256 as prepare does. Compare with `sha256sum` over the same files.

#include "pronunciation/languages/japanese/japanese_pack_verification.h"

#include "foundation/digest.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace lumavoce;

// Files of the pinned sizes with arbitrary contents, and pins for them.
struct GeneratedPack {
    QTemporaryDir folder;
    QMap<QString, JapaneseResourcePins::Asset> pins;

    GeneratedPack()
    {
        QDir(folder.path()).mkpath("Japanese/UniDic");
        QByteArray block(1 << 20, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (auto it = JapaneseResourcePins::assets().begin(); it != JapaneseResourcePins::assets().end(); ++it) {
            QFile file(folder.filePath(it.key()));
            file.open(QIODevice::WriteOnly);
            Sha256 digest;
            for (qint64 left = it.value().bytes; left > 0; left -= block.size()) {
                const QByteArrayView piece(block.constData(), std::min<qint64>(left, block.size()));
                file.write(piece.data(), piece.size());
                digest.add(piece);
            }
            pins.insert(it.key(), {it.value().bytes, digest.hexDigest().toLatin1()});
        }
        std::fprintf(stderr, "generated pack: %s\n", qPrintable(folder.path()));
    }
};

void verifyPack(benchmark::State& state)
{
    static GeneratedPack pack;
    const auto root = SafeDirectory::openRoot(pack.folder.path());
    if (!root) {
        state.SkipWithError("no folder");
        return;
    }
    for (auto _ : state) {
        auto verified = verifyJapanesePack(*root, pack.pins, {});
        if (!verified) {
            state.SkipWithError("verification failed");
            break;
        }
        benchmark::DoNotOptimize(verified->resources.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 261714067);
}

} // namespace

BENCHMARK(verifyPack)->Unit(benchmark::kMillisecond);
