// Staging and verifying a 100 MB book in the import inbox against their baselines:
//   AddToInbox100MB / CpPlusSha256sum100MB: the inbox add (one descriptor, streamed SHA-256,
//     fsync of the copy and of its description, publishing rename) against `cp`, `sync` and
//     `sha256sum` of the copy;
//   VerifyEntry100MB / Sha256sum100MB: verifying a staged copy against `sha256sum` of it.

#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_maintenance.h"

#include "../import_copy/import_bench_support.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

namespace {

using namespace lumavoce;

constexpr qint64 bookBytes = 100 * 1000 * 1000;

// Holds the source PDF and the inbox side by side in one temporary directory, so staging copies
// within a single file system.
struct Folders {
    QTemporaryDir data;
    QString sourcePath;
    QString root;

    Folders()
    {
        sourcePath = data.filePath(QStringLiteral("source.pdf"));
        bench::writeGeneratedPDF(sourcePath, bookBytes);
        // The folder has to exist before the next line, because canonicalPath returns an empty
        // string for a missing path. The result has symbolic links resolved.
        QDir(data.path()).mkdir(QStringLiteral("ImportInbox"));
        root = QDir(data.filePath(QStringLiteral("ImportInbox"))).canonicalPath();
    }
};

Folders& folders()
{
    // Created by whichever benchmark runs first; the others reuse the same source and inbox.
    static Folders shared;
    return shared;
}

void AddToInbox100MB(benchmark::State& state)
{
    Folders& f = folders();
    for (auto _ : state) {
        auto entry =
            inbox::add(f.root, f.sourcePath, QStringLiteral("pdf"), std::nullopt, QUrl::fromLocalFile(f.sourcePath));
        // Removal is not timed, and it leaves the inbox without this entry before the next round
        // adds the same book again.
        state.PauseTiming();
        if (!entry)
            state.SkipWithError("add failed");
        else
            (void)inbox::remove(f.root, *entry);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(AddToInbox100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CpPlusSha256sum100MB(benchmark::State& state)
{
    Folders& f = folders();
    bench::copySyncAndHashWithCoreutils(state, f.sourcePath, f.data.filePath(QStringLiteral("copied.pdf")), bookBytes);
}
BENCHMARK(CpPlusSha256sum100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void VerifyEntry100MB(benchmark::State& state)
{
    Folders& f = folders();
    // Staging happens once, ahead of the loop, so only verification is timed. If it fails, the
    // function returns before the loop, as there is no entry to verify.
    auto entry =
        inbox::add(f.root, f.sourcePath, QStringLiteral("pdf"), std::nullopt, QUrl::fromLocalFile(f.sourcePath));
    if (!entry) {
        state.SkipWithError("add failed");
        return;
    }
    // Every round verifies the same staged entry, which is removed only after the loop.
    for (auto _ : state) {
        if (!inbox::verifiedDocument(f.root, *entry))
            state.SkipWithError("verification failed");
    }
    (void)inbox::remove(f.root, *entry);
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(VerifyEntry100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sha256sum100MB(benchmark::State& state)
{
    Folders& f = folders();
    // This hashes the source PDF itself, the file VerifyEntry100MB stages, so both handle the same
    // amount of data. The path is quoted for the shell and the digest is discarded.
    const QByteArray command = QStringLiteral("sha256sum '%1' >/dev/null").arg(f.sourcePath).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
// Wall time is reported because sha256sum runs in a child process, outside this thread's CPU time.
BENCHMARK(Sha256sum100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
